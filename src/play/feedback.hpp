#pragma once
// What the player sees of each judgement: the judgement text `JudgementText` with the
// combo, the receptor flash `ReceptorFlash` of the panel hit, and the mine flash
// `MineFlash` of a mine hit.
#include "play/track_entry.hpp"

namespace play {

class JudgementText : public PlayObject {
 public:
  void step() override;
  void draw_overlay(engine::Graphics& g) override;

  int frame = 0, stage = 0, count = 0;
  double scale = 1, alpha = 0;
};

// x of the flash of each panel (from 0) in the play's layout.
double flash_x(const PlayState& play, int panel);

// "REPLAY" over a replay played back, "PRACTICE" over practice, pulsing.
class PlayModeBadge : public PlayObject {
 public:
  void create() override { set_layer(3); }
  void draw_overlay(engine::Graphics& g) override;
};

class ReceptorFlash : public PlayObject {
 public:
  void create() override;
  void step() override;
  void draw_overlay(engine::Graphics& g) override;
};

// A white-to-black shade over the screen, flashed by every mine hit.
class MineFlash : public PlayObject {
 public:
  double alpha = 1;
  void step() override;
  void draw_overlay(engine::Graphics& g) override;
};

}  // namespace play

#pragma once
// What the player sees of each judgement: the judgement text `hb_judge_text` with the
// combo, and the receptor flash `hb_effect_flash` of the panel hit.
#include "play/track_entry.hpp"

namespace play {

class hb_judge_text : public PlayObject {
 public:
  void create() override;
  void on_destroy() override;
  void step() override;
  void draw_overlay(engine::Graphics& g) override;

  int frame = 0, stage = 0, count = 0;
  double scale = 1, alpha = 0;
};

// x of the flash of each panel (from 0) in the play's layout.
double flash_x(const PlayState& play, int panel);

class hb_effect_flash : public PlayObject {
 public:
  void create() override;
  void step() override;
  void draw_overlay(engine::Graphics& g) override;
};

}  // namespace play

#pragma once
// The failure screen `StageFailure`: a failed stage flashes red, shows its words between two
// turning mines for eight seconds and leaves for the song selection, with no results.
#include "play/track_entry.hpp"

namespace play {

class StageFailure : public PlayObject {
 public:
  void create() override;
  void step() override;
  void draw_overlay(engine::Graphics& g) override;

  double flash_alpha = 0.1, text_alpha = 1, text_step = -0.04, angle = 0;
  bool flash_phase = true;

 private:
  void leave();
  engine::Timer leave_timer_{*this, [this] { leave(); }};
};

}  // namespace play

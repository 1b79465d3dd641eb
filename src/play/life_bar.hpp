#pragma once
// The life bar `LifeBar`: shows the play's life, pulses with the beat, and shows the failed
// stage when the rules fail it (they do when the life has stayed below 1 for two seconds
// and the player lets stages break).
#include <cstdint>

#include "play/track_entry.hpp"

namespace play {

class LifeBar : public PlayObject {
 public:
  void create() override;
  void step() override;
  void draw_overlay(engine::Graphics& g) override;

  double percent = 0, glow_alpha = 0.6, glow_step = 0.06, scale = 1, portrait_shift = 0;

 private:
  void pulse_with_beat();
  void fail_stage();
  void draw_fill_part(engine::Graphics& g, int frame, double left, double top, double width);
  std::uint64_t created_at_ = 0;
  int last_beat_ = 0;
  bool failure_shown_ = false;
  bool filled_ = false;  // the start fill has reached half the bar
};

}  // namespace play

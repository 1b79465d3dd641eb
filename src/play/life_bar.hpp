#pragma once
// The life bar `LifeBar`: owns the play's counters, fills up at the start, pulses with
// the beat, and fails the stage when the life has stayed below 1 for two seconds (when the
// player lets stages break).
#include <cstdint>

#include "play/track_entry.hpp"

namespace play {

// The counters as a play starts: life 1, combo 1, everything else 0.
void reset_counters(PlayState& play);

class LifeBar : public PlayObject {
 public:
  void create() override;
  void step() override;
  void on_timer(int index) override;
  void draw_overlay(engine::Graphics& g) override;

  double percent = 0, glow_alpha = 0.6, glow_step = 0.06, scale = 1, portrait_shift = 0;
  int start = 0;

 private:
  void pulse_with_beat();
  void fail_stage();
  void draw_fill_part(engine::Graphics& g, int frame, double left, double top, double width);
  std::uint64_t created_at_ = 0;
  int last_beat_ = 0;
};

}  // namespace play

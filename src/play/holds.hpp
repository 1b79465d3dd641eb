#pragma once
// The holds `Hold`: each draws one hold (or roll) from its head to its tail across
// the blocks it spans, pins the head to the receptor while its lane is held, gives the lane
// a short grace after a release, and leaves the track when the tail reaches the receptor.
// The hold's cells are judged by the measure objects.
#include <string>

#include "play/track_entry.hpp"

namespace play {

// Frames the lane keeps counting as held after a release during a hold (0.2 seconds).
inline constexpr int hold_grace_frames = 12;

class Hold : public TrackEntry {
 public:
  int panel = 0;                                // from 0; its lane is panel + 1
  double head_position = 0, tail_position = 0;  // chart positions; the head follows a held lane
  std::string appearance_name = "normal";
  bool is_fake = false;  // inside a fake region: drawn, never judged

  void end_step() override;
  void on_timer(int index) override;
  void draw_overlay(engine::Graphics& g) override { draw_hold(g); }
  void draw_hold(engine::Graphics& g);
};

}  // namespace play

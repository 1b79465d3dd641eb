#pragma once
// The holds `Hold`: each draws one hold (or roll) of the rules' track from its head to its
// tail across the blocks it spans, and leaves the screen once the rules have it held to
// its tail. Holding, the grace after a release and the judgement of the hold's cells are
// the rules' (rules/play.hpp).
#include "play/track_entry.hpp"

namespace play {

class Hold : public TrackEntry {
 public:
  using TrackEntry::TrackEntry;
  const rules::Hold& hold() const { return track().holds[index]; }
  void step() override;
  void draw_overlay(engine::Graphics& g) override { draw_hold(g); }
  void draw_hold(engine::Graphics& g);
};

}  // namespace play

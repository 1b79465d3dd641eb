#pragma once
// The measure objects `Measure`: each draws the notes of one block of the rules' track
// while the block is near the visible track; judging (rules/play.hpp) rewrites its rows.
#include "play/track_entry.hpp"

namespace play {

class Measure : public TrackEntry {
 public:
  using TrackEntry::TrackEntry;
  const rules::Block& block() const { return track().blocks[index]; }
  void draw_overlay(engine::Graphics& g) override;

 private:
  void draw_cell(engine::Graphics& g, char cell, int panel, double y);
};

}  // namespace play

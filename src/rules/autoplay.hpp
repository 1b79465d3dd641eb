#pragma once
// The autoplay bot: plays the chart with panel events as a perfect player would. It knows
// from the rules when the clock reaches every note, through the tempo changes, stops and
// warps: it presses each tap's lane at that moment of the frame that reaches it, lets go at
// once (so the lane can press again in the next frame), and holds a lane while one of its
// holds runs or a held cell is due. A hold that starts on a row with a tap of another lane
// is pressed with that tap, so the press ends on that row.
// It never touches a mine. A press takes every note of its lane in reach of the Bad window,
// in every block: so it never presses so late in a frame that a mine comes into reach;
// while a mine of the lane is in reach before the tap it waits (the tap then comes late);
// and a tap followed by a mine of a later block is taken early, in the last frame before
// the mine comes into reach (a tap with a mine of its lane closer than that cannot be a
// Perfect without the mine). Fakes are never taken by a press.
#include <vector>

#include "rules/play.hpp"

namespace rules {

class Autoplay {
 public:
  // The frame's panel events, planned between Play::begin_frame and Play::end_frame.
  std::vector<PanelEvent> plan(const Play& play);

 private:
  LaneArray down_{};  // the bot's own panels, as it left them last frame
};

}  // namespace rules

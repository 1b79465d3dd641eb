#pragma once
// The autoplay bot: plays the chart through the lane input as a perfect player would. It
// presses each tap's lane in the frame that brings the tap nearest the receptor, holds a
// lane while one of its holds runs or a held cell is due, and lets go of a lane one frame
// after a press so the next press is a new one. A hold that starts on a row with a tap of
// another lane is pressed with that tap, so the press ends on that row. It never touches a
// mine: a press takes every note in reach of the Bad window, so while a mine of the lane is
// in reach before the tap the bot waits (the tap then comes late), and a tap followed by a
// mine of a later block is taken early, in the last frame before the mine comes into reach
// (a tap with a mine of its lane closer than that cannot be a Perfect without the mine).
// Fakes are never taken by a press. Created after the touch pads, so it has the last word
// on the lane input.
#include "play/track_entry.hpp"

namespace play {

class AutoplayBot : public PlayObject {
 public:
  void begin_step() override;

 private:
  LaneArray down_{};  // the bot's own keys, as it left them last frame
};

}  // namespace play

#pragma once
// The autoplay bot: plays the chart through the lane input as a perfect player would. It
// presses each tap's lane in the frame that brings the tap nearest the receptor, holds a
// lane while one of its holds runs or a held cell is due, and lets go of a lane one frame
// after a press so the next press is a new one. It never touches a mine: a press takes
// every note in reach of the Bad window, so while a mine of the lane is in reach that the
// press would take too, the bot waits (the tap then comes late, and is missed in the rare
// case that the mine stays in reach until the tap has passed). Fakes are never taken by a
// press. Created after the touch pads, so it has the last word on the lane input.
#include "play/track_entry.hpp"

namespace play {

class AutoplayBot : public PlayObject {
 public:
  void begin_step() override;

 private:
  LaneArray down_{};  // the bot's own keys, as it left them last frame
};

}  // namespace play

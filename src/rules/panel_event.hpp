#pragma once
// One step on a panel, or its release, as every reader of the panels sees it: the keyboard
// key, the mat or controller button and the touch region that play a panel are all mapped
// to it once, through the player's panel bindings.
#include <cstdint>

namespace rules {

// Panels 1 to 5 are the first pad (down-left, up-left, centre, up-right, down-right),
// 6 to 10 the second pad of double play in the same order.
inline constexpr int panel_count = 10;

struct PanelEvent {
  int panel = 0;      // 1 to panel_count
  bool down = false;  // stepped on (true) or let go (false)
  // When it happened, in microseconds from the moment the frame reads its input, which is
  // when the frame's clock stands where it judges. A step on a device is read by the frame
  // after it happened: its offset is negative, at most the frame's length back (0: just as
  // the frame read it). The bot plans its presses within the coming frame, at offsets of 0
  // up to the frame's length.
  std::int64_t offset_micros = 0;

  bool operator==(const PanelEvent&) const = default;
};

}  // namespace rules

#pragma once
// The single and double buttons under the song frame, for touch: in browsing each chooses
// its style; in the level choice either is a start tap, or the command window's choice.
#include "engine/input.hpp"

namespace selection {

constexpr engine::Rect single_button{170, 430, 310, 490};
constexpr engine::Rect double_button{651, 430, 791, 490};

// True when a touch came down on `area` this frame.
inline bool tapped(const engine::Input& input, const engine::Rect& area) {
  for (const engine::Touch& t : input.touches())
    if (t.pressed && area.contains(t.x, t.y)) return true;
  return false;
}

}  // namespace selection

#pragma once
// The two ways the selection's animations and lists step: a value moving toward its target
// at a fixed speed a frame, and a position going round a list.
#include <algorithm>

namespace selection {

// `value` moved by `speed` toward `target`, stopping there.
inline double toward(double value, double target, double speed) {
  return value < target ? std::min(target, value + speed) : std::max(target, value - speed);
}

// `value` round a list of `count` entries, also from below 0; 0 for an empty list.
inline int wrap(int value, int count) { return count == 0 ? 0 : ((value % count) + count) % count; }

}  // namespace selection

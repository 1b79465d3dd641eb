#pragma once
// Holds a steady 60 frames per second on the microsecond clock, whatever the monitor's
// refresh rate, and measures the real length of each frame.
#include <cstdint>

namespace engine {

class FrameClock {
 public:
  static constexpr double frame_micros = 1e6 / 60.0;

  // Waits until the next frame is due; returns the measured length of the frame that
  // ended, in seconds.
  double wait_next_frame();
  static uint64_t now_micros();

 private:
  double deadline_ = 0;
  uint64_t last_start_ = 0;
};

}  // namespace engine

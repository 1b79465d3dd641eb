#pragma once
// Holds a steady 60 frames per second on the microsecond clock, whatever the monitor's
// refresh rate, and measures the real length of each frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace engine {

class FrameClock {
 public:
  static constexpr double frame_micros = 1e6 / 60.0;

  // Waits until the next frame is due; returns the measured length of the frame that
  // ended, in seconds. `while_waiting`, when given, runs about once a millisecond of the
  // wait (the window collects the player's input then, so each event is stamped with the
  // moment it came rather than the end of the wait).
  double wait_next_frame(const std::function<void()>& while_waiting = {});
  static uint64_t now_micros();

  // How long before a frame is due the clock stops sleeping and watches the clock instead:
  // the system wakes a sleeper late by a varying amount, and the usual recent delay, with a
  // little to spare, keeps the frames on time.
  double wake_margin_micros() const { return margin_; }

 private:
  void sleep_until(double deadline, const std::function<void()>& while_waiting);

  double deadline_ = 0;
  uint64_t last_start_ = 0;
  // How late the recent sleeps woke up, in microseconds (a ring, about one second long).
  std::array<double, 64> lateness_ = [] {
    std::array<double, 64> start;
    start.fill(1000);  // a careful start until the system has shown how it wakes
    return start;
  }();
  std::size_t next_lateness_ = 0;
  double margin_ = 1000;
};

}  // namespace engine

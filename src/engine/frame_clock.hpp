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

  // The caller's own way to wait at most the given microseconds; it may return sooner.
  // The window waits for the player's input so: each event is taken, and stamped, the
  // moment it comes rather than at the end of the wait.
  using Waiter = std::function<void(double micros)>;

  // Waits until the next frame is due; returns the measured length of the frame that
  // ended, in seconds. With a waiter, that waits most of the time, and the last stretch
  // calls it with 0 (to look for input) while the clock is watched.
  double wait_next_frame(const Waiter& waiter = {});
  static uint64_t now_micros();

  // How long before a frame is due the clock stops sleeping and watches the clock instead:
  // the system wakes a sleeper late by a varying amount, and the usual recent delay, with a
  // little to spare, keeps the frames on time.
  double wake_margin_micros() const { return margin_; }

 private:
  void sleep_until(double deadline, const Waiter& waiter);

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

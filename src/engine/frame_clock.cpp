#include "engine/frame_clock.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace engine {
namespace {

constexpr double spare_micros = 100;  // added to the usual recent lateness
// On a machine so busy that sleepers wake later than this, watching the clock longer would
// cost a core and still not hold the frames: they come late by what the system allows.
constexpr double largest_margin_micros = 1000;

}  // namespace

uint64_t FrameClock::now_micros() {
  static const uint64_t frequency = SDL_GetPerformanceFrequency();
  uint64_t counter = SDL_GetPerformanceCounter();
  return uint64_t(double(counter) / double(frequency) * 1e6);
}

void FrameClock::sleep_until(double deadline, const Waiter& waiter) {
  // The caller waits (and may come back sooner) until a millisecond is left before the
  // watched stretch; that last millisecond is slept and measured as a whole wait is.
  if (waiter) {
    constexpr double last_sleep_micros = 1000;
    for (double left = deadline - double(now_micros()) - margin_; left > last_sleep_micros;
         left = deadline - double(now_micros()) - margin_)
      waiter(left - last_sleep_micros);
  }
  const double before = double(now_micros());
  const double planned = deadline - before - margin_;
  if (planned > 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(planned)));
    const double woke = double(now_micros());
    lateness_[next_lateness_] = std::max(0.0, woke - before - planned);
    next_lateness_ = (next_lateness_ + 1) % lateness_.size();
    // The lateness that nine sleeps in ten stay under: one odd wake-up does not make every
    // frame of the next second watch the clock longer.
    std::array<double, 64> recent = lateness_;
    const auto usual = recent.begin() + recent.size() * 9 / 10;
    std::nth_element(recent.begin(), usual, recent.end());
    margin_ = std::min(largest_margin_micros, *usual + spare_micros);
  }
  // The last stretch is watched on the clock: a few hundred microseconds at most.
  while (double(now_micros()) < deadline) {
    if (waiter) waiter(0);
  }
}

double FrameClock::wait_next_frame(const Waiter& waiter) {
  uint64_t now = now_micros();
  if (last_start_ == 0) {
    last_start_ = now;
    deadline_ = double(now);
  }
  deadline_ += frame_micros;
  // After a long stall (a window drag, a breakpoint) start afresh instead of racing.
  if (double(now) > deadline_ + 4 * frame_micros) deadline_ = double(now);
  if (double(now) < deadline_) sleep_until(deadline_, waiter);
  now = now_micros();
  double measured = double(now - last_start_) / 1e6;
  last_start_ = now;
  return measured;
}

}  // namespace engine

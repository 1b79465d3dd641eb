#include "engine/frame_clock.hpp"

#include <SDL.h>

namespace engine {

uint64_t FrameClock::now_micros() {
  static const uint64_t frequency = SDL_GetPerformanceFrequency();
  uint64_t counter = SDL_GetPerformanceCounter();
  return uint64_t(double(counter) / double(frequency) * 1e6);
}

double FrameClock::wait_next_frame() {
  uint64_t now = now_micros();
  if (last_start_ == 0) {
    last_start_ = now;
    deadline_ = double(now);
  }
  deadline_ += frame_micros;
  // After a long stall (a window drag, a breakpoint) start afresh instead of racing.
  if (double(now) > deadline_ + 4 * frame_micros) deadline_ = double(now);
  while (true) {
    now = now_micros();
    double left = deadline_ - double(now);
    if (left <= 0) break;
    // Sleep most of the wait, spin the last two milliseconds for precision.
    if (left > 2500) SDL_Delay(Uint32((left - 2000) / 1000));
  }
  double measured = double(now - last_start_) / 1e6;
  last_start_ = now;
  return measured;
}

}  // namespace engine

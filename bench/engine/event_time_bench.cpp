// Presses made at random moments on a real X display (through the XTest extension, as a
// keyboard would make them), read by the game's window host: how far the time within the
// frame that the host gives each press lies from the moment it was made, beside the error
// that judging every press at the start of its frame would make.
//
//   xvfb-run -s "-screen 0 1280x1024x24" event_time_bench [--presses N]
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/input.hpp"
#include "engine/sdl/sdl_host.hpp"

namespace {

double counter_micros(uint64_t counter) { return double(counter) * 1e6 / double(SDL_GetPerformanceFrequency()); }

void print_spread(const char* what, std::vector<double> values) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double v : values) sum += v;
  const auto at = [&](double share) { return values[std::min(values.size() - 1, size_t(share * values.size()))]; };
  std::printf("%s: mean %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms\n", what, sum / values.size() / 1000,
              at(0.5) / 1000, at(0.99) / 1000, values.back() / 1000);
}

}  // namespace

int main(int argc, char** argv) {
  int presses = 300;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--presses" && i + 1 < argc) presses = std::max(1, std::atoi(argv[++i]));
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "event_time_bench: no X display (run it under xvfb-run)\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "event_time_bench: the display has no XTest extension\n");
    return 1;
  }

  engine::SdlHost host;
  engine::Input input;
  // The window takes the keyboard: the pointer over it, and it raised.
  for (int i = 0; i < 30; ++i) {
    host.next_frame();
    input.begin_frame();
    host.pump(input);
    input.end_of_events();
  }
  const int screen = DefaultScreen(display);
  XTestFakeMotionEvent(display, screen, DisplayWidth(display, screen) / 2, DisplayHeight(display, screen) / 2, 0);
  XFlush(display);

  // The presser: each press at a random moment, 25 to 60 ms after the last, held 8 ms.
  std::mutex made_lock;
  std::vector<double> made;  // when each press was made, on the fine counter (microseconds)
  std::atomic<bool> done{false};
  std::thread presser([&] {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(25000, 60000);
    const KeyCode k = XKeysymToKeycode(display, XStringToKeysym("k"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < presses; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
      {
        std::lock_guard<std::mutex> hold(made_lock);
        made.push_back(counter_micros(SDL_GetPerformanceCounter()));
      }
      XTestFakeKeyEvent(display, k, True, CurrentTime);
      XFlush(display);
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
      XTestFakeKeyEvent(display, k, False, CurrentTime);
      XFlush(display);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    done = true;
  });

  std::vector<double> with_times, at_frame_start;
  double lateness_sum = 0;  // the signed error: how much later the host places a press
  size_t next_press = 0;
  double frame_start = counter_micros(SDL_GetPerformanceCounter());
  while (!done) {
    const double seconds = host.next_frame();
    const double frame_end = counter_micros(SDL_GetPerformanceCounter());
    input.begin_frame();
    host.pump(input);
    input.end_of_events(int64_t(seconds * 1e6));
    for (const engine::TimedInput& t : input.timed_inputs()) {
      if (t.source != engine::InputSource::key || t.code != 'K' || !t.down) continue;
      double when = 0;
      {
        std::lock_guard<std::mutex> hold(made_lock);
        if (next_press >= made.size()) continue;
        when = made[next_press++];
      }
      const double offset = when - frame_start;  // the truth, within the frame
      with_times.push_back(std::abs(double(t.offset_micros) - offset));
      lateness_sum += double(t.offset_micros) - offset;
      at_frame_start.push_back(std::abs(offset));
    }
    frame_start = frame_end;
  }
  presser.join();
  XCloseDisplay(display);

  std::printf("%zu of %d presses read\n", with_times.size(), presses);
  print_spread("error with the event's time", with_times);
  if (!with_times.empty())
    std::printf("  of which a steady lateness (the display's delivery and the stamps): %.3f ms\n",
                lateness_sum / double(with_times.size()) / 1000);
  print_spread("error judged at the frame's start", at_frame_start);
  return with_times.size() == size_t(presses) ? 0 : 1;
}

// The game resting on its main menu, as a player leaves it: real time, the real device
// (music, files), nothing pressed. Reports the process's processor time as a share of one
// core over the run, the spread of the frame intervals around 1/60 s (the cadence the
// frame clock holds), the work per frame, and how long the exit takes.
//
//   idle_frame_bench [--sdl] [--seconds S]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/screens.hpp"
#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/sdl/sdl_host.hpp"
#include "game/game.hpp"
#include "game/screen_names.hpp"
#include "shell/desktop_device.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Adds user and system time for the whole process, so the work of other threads counts as well as
// the main loop's. One reading means little alone: main takes two and subtracts them.
double processor_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the values by copy, so sorting leaves the caller's list in frame order. A quantile is an
// actual sample, its index rounded down: of 599 values the median is index 299.
void print_spread(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto at = [&](double q) { return values[size_t(q * double(values.size() - 1))]; };
  std::printf("%s: min %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms\n", what, at(0), at(0.5), at(0.99), at(1));
}

}  // namespace

int main(int argc, char** argv) {
  bool sdl = false;
  double seconds = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sdl") {
      sdl = true;
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: idle_frame_bench [--sdl] [--seconds S]\n");
      return 2;
    }
  }
  const auto folder = std::filesystem::temp_directory_path() / "pellomira-idle-frame";
  std::filesystem::create_directories(folder / "private");

  const Clock::time_point made = Clock::now();
  auto host = sdl ? std::unique_ptr<engine::Host>(std::make_unique<engine::SdlHost>())
                  : std::unique_ptr<engine::Host>(std::make_unique<engine::HeadlessHost>());
  // The cast gives null for the window host, which is left as it is; the headless host is told to
  // keep real time, without which its frame intervals would say nothing about the cadence.
  if (auto* headless = dynamic_cast<engine::HeadlessHost*>(host.get())) headless->set_real_time(true);
  // Host, engine, device and game each take a reference to what was made before them. They are
  // held by pointer so that the end of main can destroy them one by one, within the timed exit.
  auto engine = std::make_unique<engine::Engine>(*host, PELLOMIRA_ASSETS_DIR);
  auto device = std::make_unique<shell::DesktopDevice>(*engine, (folder / "storage").string(),
                                                       shell::make_credential_store((folder / "private").string()));
  auto game = std::make_unique<game::Game>(*engine, *device);
  game->paths.private_dir = (folder / "private").string();
  engine->set_context(game.get());
  app::register_screens(*engine);
  engine->start(game::screens::main_menu);
  std::printf("start-up: %.1f ms\n", milliseconds(Clock::now() - made));

  // The first second settles (pictures loaded, the menu's entrance), then the rest is measured.
  const long settle = 60, frames = settle + long(seconds * 60);
  // Both lists gain one entry per measured frame, so they keep the same length.
  std::vector<double> intervals, work;
  double processor_start = 0;
  Clock::time_point wall_start, last;
  for (long frame = 0; frame < frames && !engine->quitting(); ++frame) {
    engine->run_frame();
    const Clock::time_point now = Clock::now();
    // The end of frame 60 is the common starting point for processor and wall time, and adds no
    // interval itself. With the default 10 s the loop runs 660 frames, and frames 61 to 659 give
    // 599 intervals.
    if (frame == settle) {
      processor_start = processor_seconds();
      wall_start = now;
    } else if (frame > settle) {
      intervals.push_back(milliseconds(now - last));
      work.push_back(engine->frame_work_seconds() * 1000);
    }
    last = now;
  }
  // Runs to the end of the last frame, so it equals the sum of the intervals.
  const double wall = std::chrono::duration<double>(last - wall_start).count();
  const double processor = processor_seconds() - processor_start;
  // The share is of one core: 0.5 s of processor time in 10 s is 5 %, and several busy threads
  // together can pass 100 %.
  std::printf("%s, %zu frames in %.2f s: %.1f %% of a core\n", sdl ? "window" : "headless", intervals.size(), wall,
              100 * processor / wall);
  print_spread("frame interval", intervals);
  std::vector<double> off;
  // The distance has no sign, so early and late frames count alike: 16.0 ms and 17.333 ms are both
  // about 0.667 ms off.
  for (double interval : intervals) off.push_back(std::abs(interval - 1000.0 / 60.0));
  print_spread("off the 60 Hz interval", off);
  print_spread("work per frame", work);
  if (auto* headless = dynamic_cast<engine::HeadlessHost*>(host.get())) {
    std::printf("wake margin at the end: %.0f us\n", headless->wall_clock().wake_margin_micros());
  }

  const Clock::time_point exit_start = Clock::now();
  // The engine is shut down while everything it uses still exists; then each object goes before
  // the ones it refers to, the reverse of the order they were made in.
  engine->shutdown();
  game.reset();
  device.reset();
  engine.reset();
  host.reset();
  std::printf("exit: %.1f ms\n", milliseconds(Clock::now() - exit_start));
  return 0;
}

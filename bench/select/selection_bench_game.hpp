#pragma once
// What the song selection's benchmarks share: frame times and their spread, and a whole
// game on the headless host over a library written beforehand, started until the title.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/screens.hpp"
#include "engine/core/files.hpp"
#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"
#include "game/game.hpp"
#include "select/song_wheel.hpp"
#include "shell/credential_store.hpp"
#include "shell/desktop_device.hpp"

namespace selection_bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Spread {
  std::vector<double> ms;
  void print(const char* what) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[static_cast<size_t>(q * double(ms.size() - 1))]; };
    std::printf("%s: %zu frames, median %.3f ms, p99 %.3f ms, max %.3f ms\n", what, ms.size(), at(0.5), at(0.99),
                ms.back());
  }
};

// The game on a storage folder whose songs are written already; no original tunes.
struct BenchGame {
  engine::HeadlessHost host;
  engine::Engine engine{host, PELLOMIRA_ASSETS_DIR};
  shell::DesktopDevice device;
  game::Game game{engine, device};

  BenchGame(const std::filesystem::path& storage, const std::filesystem::path& private_dir)
      : device(engine, storage.string(), shell::make_credential_store(private_dir.string())) {
    game.paths.private_dir = private_dir.string();
    game.paths.server = "http://127.0.0.1:9";
    game.library.tunes.clear();  // the original tunes are not part of these measures
    engine.set_context(&game);
    app::register_screens(engine);
    engine::write_file_atomic(game.paths.settings_file(), "[settings]\nfirst_time=1\n");
  }

  // Runs `count` frames, each one's time into `spread`.
  void timed_frames(Spread& spread, int count) {
    for (int i = 0; i < count; ++i) {
      const auto t = Clock::now();
      engine.run_frame();
      spread.ms.push_back(ms_since(t));
    }
  }
  // From Enter on the carousel to the wheel's first frame: the frames that fill the song
  // table while the channel row moves away.
  Spread open_shown_channel();

  // Runs start-up until the title; false (with a message) when it never comes.
  bool start(long max_frames) {
    engine.start("startup");
    for (long f = 0; engine.screen().name() != "title_screen"; ++f) {
      if (f > max_frames) {
        std::fprintf(stderr, "the library did not load\n");
        return false;
      }
      engine.run_frame();
    }
    return true;
  }
};

inline Spread BenchGame::open_shown_channel() {
  Spread opening;
  host.tap_key(engine::keys::enter);
  for (int i = 0; i < 600 && !engine.screen().find<selection::SongWheel>(); ++i) timed_frames(opening, 1);
  timed_frames(opening, 1);
  return opening;
}

}  // namespace selection_bench

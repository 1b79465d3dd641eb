// Finding a song in a library of 10,000 generated songs in 20 channels (or --songs N), after
// a start that filled the cache: the channel of all songs opened, then
// - each keystroke of a search typed letter by letter, to the wheel redrawn;
// - each change of the filter window's values, to the wheel redrawn;
// - every frame of the wheel while a panel is held, over all the songs;
// - the memory of the game with the library loaded and all songs in the song table.
//
//   song_finding_bench [--songs N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chart/chart_generator.hpp"
#include "engine/core/files.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"
#include "select/filter_window.hpp"
#include "select/song_wheel.hpp"
#include "selection_bench_game.hpp"

namespace fs = std::filesystem;
using selection_bench::Clock;
using selection_bench::ms_since;
using selection_bench::Spread;

namespace {

// The process's resident memory now and at its highest, from the kernel's own account.
void print_memory(const char* when) {
  std::ifstream status("/proc/self/status");
  std::string line, rss, peak;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) rss = line.substr(6);
    if (line.rfind("VmHWM:", 0) == 0) peak = line.substr(6);
  }
  const auto trim = [](std::string s) { return s.erase(0, s.find_first_not_of(" \t")); };
  std::printf("memory %s: resident %s, highest %s\n", when, trim(rss).c_str(), trim(peak).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int songs = 10000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--songs") songs = std::atoi(argv[i + 1]);
  const fs::path root = fs::temp_directory_path() / ("pellomira-finding-bench-" + std::to_string(::getpid()));
  const fs::path storage = root / "sd", private_dir = root / "private";
  fs::create_directories(private_dir);
  constexpr int channels = 20;
  for (int s = 0; s < songs; ++s) {
    char folder[64];
    std::snprintf(folder, sizeof folder, "Era %02d/Song %05d", s % channels, s);
    const fs::path song = storage / "Pellomira" / "channels" / folder;
    fs::create_directories(song);
    engine::write_file_atomic((song / "song.ssc").string(),
                              chart::bench::generate_song(5000 + s, 6000 + (s * 7919) % 14000));
  }

  selection_bench::BenchGame bench(storage, private_dir);
  engine::HeadlessHost& host = bench.host;
  engine::Engine& engine = bench.engine;
  game::Game& game = bench.game;
  const auto begun = Clock::now();
  if (!bench.start(2000000)) return 1;
  std::printf("%zu songs in %zu channels ready (frames as fast as they go): %.1f s\n",
              game.library.all_song_files.size(), game.library.channel_names.size(), ms_since(begun) / 1000);
  print_memory("with the library loaded");

  // All songs, after the 20 channels: one step to the left of the first.
  engine.set_draw_every_frame(true);
  engine.goto_screen("song_selection");
  for (int i = 0; i < 40; ++i) engine.run_frame();
  host.tap_key('Z');
  for (int i = 0; i < 30; ++i) engine.run_frame();
  {
    Spread idle;
    bench.timed_frames(idle, 60);
    idle.print("the carousel at rest, drawn");
  }
  // The frames' own work while the table fills (the software renderer's drawing aside).
  engine.set_draw_every_frame(false);
  {
    Spread opening = bench.open_shown_channel();
    opening.print(
        ("opening All songs (" + std::to_string(game.song_table.song_count()) + " songs) to the wheel, not drawn")
            .c_str());
  }
  engine.set_draw_every_frame(true);
  for (int i = 0; i < 40; ++i) engine.run_frame();
  auto* wheel = engine.screen().find<selection::SongWheel>();
  if (!wheel || game.song_table.song_count() != game.library.all_song_files.size()) {
    std::fprintf(stderr, "song_finding_bench: All songs did not open\n");
    return 1;
  }
  print_memory("with All songs open");

  // A search typed letter by letter; the first letters match every song.
  const std::string typed = "cancao 12";
  // The frame's work alone (not drawn), then with the software renderer drawing it.
  for (bool draw : {false, true}) {
    engine.set_draw_every_frame(draw);
    Spread keystrokes;
    std::size_t found = 0;
    for (int pass = 0; pass < 5; ++pass) {
      for (char c : typed) {
        host.type_text(std::string(1, c));
        const auto t = Clock::now();
        engine.run_frame();
        keystrokes.ms.push_back(ms_since(t));
        engine.run_frame();
      }
      found = wheel->shown_songs().size();
      for (size_t k = 0; k < typed.size(); ++k) {
        host.tap_key(engine::keys::backspace);
        const auto t = Clock::now();
        engine.run_frame();
        keystrokes.ms.push_back(ms_since(t));
      }
    }
    keystrokes.print(draw ? "search keystrokes and Backspace, frame drawn"
                          : "search keystrokes and Backspace, frame not drawn");
    std::printf("songs found for \"%s\": %zu of %zu\n", typed.c_str(), found, game.song_table.song_count());
  }
  host.tap_key(engine::keys::escape);
  for (int i = 0; i < 5; ++i) engine.run_frame();

  // The filter window: the lowest level stepped up through 1 to 20, and the order changed.
  host.tap_key('F');
  engine.run_frame();
  engine.run_frame();
  host.tap_key('C');  // the lowest level's row
  engine.run_frame();
  host.tap_key('S');
  engine.run_frame();
  Spread filters;
  for (int k = 0; k < 20; ++k) {
    host.tap_key('C');
    const auto t = Clock::now();
    engine.run_frame();
    filters.ms.push_back(ms_since(t));
  }
  host.tap_key('Q');
  engine.run_frame();
  for (int r = 0; r < 6; ++r) {
    host.tap_key('C');
    engine.run_frame();
  }
  host.tap_key('S');
  engine.run_frame();
  for (int k = 0; k < 7; ++k) {
    host.tap_key('C');
    const auto t = Clock::now();
    engine.run_frame();
    filters.ms.push_back(ms_since(t));
  }
  filters.print("filter and order changes, frame drawn");
  host.tap_key('F');
  for (int i = 0; i < 5; ++i) engine.run_frame();

  Spread held;
  host.key_down('C');
  bench.timed_frames(held, 600);
  host.key_up('C');
  bench.timed_frames(held, 120);
  held.print("wheel frames over All songs, panel held 10 s then released 2 s, drawn");
  print_memory("at the end");

  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}

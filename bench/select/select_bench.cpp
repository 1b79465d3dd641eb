// The song selection on one channel of 2000 generated songs (40 to 120 KB each, several
// single and double charts, banners from the tune packs), after a start that filled the
// cache:
// - opening the channel: the song table and the local bests filled (load_channel_songs),
//   and the frames in which the carousel opens it;
// - every frame of the wheel, drawn, while the down-right panel is held for 10 s and after
//   its release (the banners are decoded again then);
// - from the second start tap to the first frame of play, for the heaviest chart.
//
//   select_bench [--songs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/chart_generator.hpp"
#include "engine/core/files.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"
#include "select/channel_songs.hpp"
#include "select/song_wheel.hpp"
#include "selection_bench_game.hpp"

namespace fs = std::filesystem;
using selection_bench::Clock;
using selection_bench::ms_since;
using selection_bench::Spread;

int main(int argc, char** argv) {
  int songs = 2000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--songs") songs = std::atoi(argv[i + 1]);
  const fs::path root = fs::temp_directory_path() / ("pellomira-select-bench-" + std::to_string(::getpid()));
  const fs::path storage = root / "sd", private_dir = root / "private";
  const fs::path channel = storage / "Pellomira" / "channels" / "Big Channel";
  fs::create_directories(private_dir);
  std::vector<std::string> banners;
  for (const auto& pack : fs::directory_iterator(PELLOMIRA_CONTENT_PACKS))
    for (const auto& file : fs::directory_iterator(pack.path()))
      if (file.path().extension() == ".png") banners.push_back(engine::read_file(file.path().string()).value());
  if (banners.empty()) {
    std::fprintf(stderr, "select_bench: no tune packs in %s\n", PELLOMIRA_CONTENT_PACKS);
    return 1;
  }
  for (int s = 0; s < songs; ++s) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "Song %04d", s);
    fs::create_directories(channel / folder);
    engine::write_file_atomic((channel / folder / "song.ssc").string(),
                              chart::bench::generate_song(1000 + s, 40000 + (s * 7919) % 80000));
    engine::write_file_atomic((channel / folder / "banner.png").string(), banners[s % banners.size()]);
  }

  selection_bench::BenchGame bench(storage, private_dir);
  engine::HeadlessHost& host = bench.host;
  engine::Engine& engine = bench.engine;
  game::Game& game = bench.game;
  if (!bench.start(400000)) return 1;
  std::printf("channel of %zu songs\n", game.library.channel_songs.at(0).size());

  // The table alone, five times over.
  for (int i = 0; i < 5; ++i) {
    const auto t = Clock::now();
    selection::load_channel_songs(game, 0);
    std::printf("opening the channel (song table and bests): %.1f ms\n", ms_since(t));
  }
  game.selection.channel = -1;  // so the carousel loads it again
  engine.set_draw_every_frame(true);
  engine.goto_screen("song_selection");
  for (int i = 0; i < 40; ++i) engine.run_frame();
  // The song table fills a part a frame while the channel row moves away: those frames'
  // work, up to the wheel's first frame (the software renderer's drawing aside).
  engine.set_draw_every_frame(false);
  {
    Spread opening = bench.open_shown_channel();
    opening.print("opening the channel to the wheel's first frame, not drawn");
  }
  for (int i = 0; i < 40; ++i) engine.run_frame();

  // The wheel's own work first (frames not drawn), then the same with the software
  // renderer of the headless host drawing every frame.
  engine.set_draw_every_frame(false);
  Spread undrawn;
  host.key_down('C');
  bench.timed_frames(undrawn, 600);
  host.key_up('C');
  bench.timed_frames(undrawn, 120);
  undrawn.print("wheel frames not drawn, panel held 10 s then released 2 s");
  engine.set_draw_every_frame(true);
  Spread held, after;
  host.key_down('C');
  bench.timed_frames(held, 600);
  host.key_up('C');
  bench.timed_frames(after, 120);
  std::printf("stepped to song %d\n", game.selection.song);
  held.print("wheel frames, panel held");
  after.print("wheel frames after the release");

  // The heaviest chart of the current song: the last single one.
  auto* wheel = engine.screen().find<selection::SongWheel>();
  game.selection.chart = static_cast<int>(wheel->levels().single_levels.size()) - 1;
  // The generated songs have no music: give the chosen one a real one so the start is
  // allowed (inside the channels folder, where a song's music must lie).
  const std::string music = (channel / "song.ogg").string();
  for (const auto& pack : fs::directory_iterator(PELLOMIRA_CONTENT_PACKS))
    for (const auto& file : fs::directory_iterator(pack.path()))
      if (file.path().extension() == ".ogg" && !fs::exists(music)) fs::copy_file(file.path(), music);
  game.song_table.songs[static_cast<size_t>(game.selection.song)].music = music;
  host.tap_key('S');
  for (int i = 0; i < 20; ++i) engine.run_frame();
  host.tap_key('S');
  engine.run_frame();
  host.tap_key('S');
  const auto t = Clock::now();
  long frames = 0;
  while (engine.screen().name() != "play" && frames < 100000) {
    engine.run_frame();
    ++frames;
  }
  engine.run_frame();
  std::printf("second start tap to the first play frame: %ld frames (%.2f s at 60 per second), %.1f ms of work\n",
              frames + 1, (frames + 1) / 60.0, ms_since(t));
  engine.shutdown();
  fs::remove_all(root);
  return 0;
}

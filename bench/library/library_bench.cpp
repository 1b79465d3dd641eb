// Start-up on a library of 2000 songs (or --songs N): channels of 100 songs, each an .ssc
// file of 40 to 120 KB (several single and double charts) with a banner picture, plus the
// seven original tune packs. Measures from the first screen game_ini to the hand-over of
// the library loader (the title opens) and on until every song is ready (the songs are
// read while the game goes on), on the headless host running in real time (frames wait
// their 1/60 s as on a screen), first with an empty cache and then with the cache up to date, and
// md5sum over the same song files; with the frames' rate and the longest frame while the
// cache fills.
//
//   library_bench [--songs N] [--keep DIR]      makes the library (kept in DIR) and measures
//   library_bench --start DIR [--empty-cache]   one start on a library kept before, for
//                                               timing whole processes side by side
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/screens.hpp"
#include "chart/chart_generator.hpp"
#include "engine/core/files.hpp"
#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"
#include "game/game.hpp"
#include "library/library_loader.hpp"
#include "shell/credential_store.hpp"
#include "shell/desktop_device.hpp"

namespace fs = std::filesystem;

namespace {

struct Run {
  double usable_seconds = 0;  // to the loader's hand-over: the title opens
  double seconds = 0;         // until every song is ready (read after the hand-over on a screen)
  long frames = 0;
  size_t songs = 0;
  double longest_frame_ms = 0;  // after the waiting second: the frames while the cache fills
  std::string longest_frame_screen;  // the screen shown after that frame
  double fill_seconds = 0;      // from the end of the waiting second to the hand-over
  long fill_frames = 0;
};

constexpr long waiting_frames = 60;  // the loader's waiting second before the check

// One start of the game: from game_ini until the loader has handed over.
Run start_game(const std::string& storage, const std::string& private_dir) {
  engine::HeadlessHost host;
  host.set_real_time(true);
  engine::Engine engine(host, PELLOMIRA_ASSETS_DIR);
  shell::DesktopDevice device(engine, storage, shell::make_credential_store(private_dir));
  game::Game game(engine, device);
  game.paths.private_dir = private_dir;
  game.paths.server = "http://127.0.0.1:9";  // nothing to fetch: the packs are in place
  engine.set_context(&game);
  app::register_screens(engine);

  const auto begun = std::chrono::steady_clock::now();
  engine.start("startup");
  Run run;
  auto fill_begun = begun;
  bool handed_over = false;
  while (true) {
    auto* loader = engine.screen().find<library::LibraryLoader>();
    if (!handed_over && loader && loader->handed_over()) {
      handed_over = true;
      run.usable_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    }
    if (handed_over && !game.library.adding_songs()) break;
    if (run.frames > 200000) {
      std::fprintf(stderr, "library_bench: the loader did not hand over\n");
      std::exit(1);
    }
    const auto frame_begun = std::chrono::steady_clock::now();
    if (run.frames == waiting_frames) fill_begun = frame_begun;
    engine.run_frame();
    ++run.frames;
    if (run.frames > waiting_frames) {
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_begun).count();
      if (ms > run.longest_frame_ms) run.longest_frame_screen = engine.screen().name();
      run.longest_frame_ms = std::max(run.longest_frame_ms, ms);
    }
  }
  const auto ended = std::chrono::steady_clock::now();
  run.seconds = std::chrono::duration<double>(ended - begun).count();
  run.fill_seconds = std::chrono::duration<double>(ended - fill_begun).count();
  run.fill_frames = run.frames - waiting_frames;
  run.songs = game.library.all_song_files.size();
  return run;
}

void print_run(const char* what, const Run& run) {
  std::printf(
      "%s title after %.2f s, every song ready after %7.2f s, %ld frames, %zu songs; the fill: %.2f s, %ld frames "
      "(%.1f per second), longest frame %.1f ms (then on %s)\n",
      what, run.usable_seconds, run.seconds, run.frames, run.songs, run.fill_seconds, run.fill_frames,
      run.fill_seconds > 0 ? run.fill_frames / run.fill_seconds : 0.0, run.longest_frame_ms,
      run.longest_frame_screen.c_str());
}

// The cache and the banner copies of a kept library removed: the next start is a first one.
void empty_cache(const fs::path& storage) {
  std::error_code ignored;
  fs::remove_all(storage / "Pellomira" / "cache", ignored);
}

}  // namespace

int main(int argc, char** argv) {
  int songs = 2000;
  std::string keep, start;
  bool empty = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--songs" && has_value)
      songs = std::atoi(argv[++i]);
    else if (a == "--keep" && has_value)
      keep = argv[++i];
    else if (a == "--start" && has_value)
      start = argv[++i];
    else if (a == "--empty-cache")
      empty = true;
    else {
      std::fprintf(stderr, "usage: library_bench [--songs N] [--keep DIR] | --start DIR [--empty-cache]\n");
      return 2;
    }
  }
  if (!start.empty()) {
    const fs::path root(start);
    if (!fs::is_directory(root / "sd" / "Pellomira" / "channels")) {
      std::fprintf(stderr, "library_bench: no library kept in %s (make one with --keep)\n", start.c_str());
      return 1;
    }
    if (empty) empty_cache(root / "sd");
    print_run(empty ? "first start (cache empty):  " : "start with the cache as it is:",
              start_game((root / "sd").string(), (root / "private").string()));
    return 0;
  }
  const fs::path root =
      keep.empty() ? fs::temp_directory_path() / ("pellomira-bench-" + std::to_string(::getpid())) : fs::path(keep);
  fs::remove_all(root);
  const fs::path storage = root / "sd", private_dir = root / "private";
  const fs::path channels = storage / "Pellomira" / "channels";
  fs::create_directories(private_dir);

  // The seven packs, and their pictures as the songs' banners.
  std::vector<std::string> banners;
  for (const auto& pack : fs::directory_iterator(PELLOMIRA_CONTENT_PACKS)) {
    if (!pack.is_directory()) continue;
    fs::create_directories(channels / "OriginalTunes" / pack.path().filename());
    for (const auto& file : fs::directory_iterator(pack.path())) {
      fs::copy_file(file.path(), channels / "OriginalTunes" / pack.path().filename() / file.path().filename());
      if (file.path().extension() == ".png") banners.push_back(engine::read_file(file.path().string()).value());
    }
  }
  if (banners.empty()) {
    std::fprintf(stderr, "library_bench: no tune packs in %s\n", PELLOMIRA_CONTENT_PACKS);
    return 1;
  }
  std::vector<std::string> song_files;
  std::uintmax_t song_bytes = 0;
  for (int s = 0; s < songs; ++s) {
    char channel[32], folder[32];
    std::snprintf(channel, sizeof channel, "Channel %02d", s / 100);
    std::snprintf(folder, sizeof folder, "Song %04d", s);
    const fs::path song = channels / channel / folder;
    fs::create_directories(song);
    const std::string text = chart::bench::generate_song(1000 + s, 40000 + (s * 7919) % 80000);
    engine::write_file_atomic((song / "song.ssc").string(), text);
    engine::write_file_atomic((song / "banner.png").string(), banners[s % banners.size()]);
    song_files.push_back((song / "song.ssc").string());
    song_bytes += text.size();
  }
  std::printf("library: %d songs in %d channels, %.1f MB of song files, banners of %zu KB\n", songs, (songs + 99) / 100,
              song_bytes / 1e6, banners[0].size() / 1024);

  const Run first = start_game(storage.string(), private_dir.string());
  const Run cached = start_game(storage.string(), private_dir.string());

  const fs::path list = root / "songs.txt";
  {
    std::string names;
    for (const auto& f : song_files) names += f + '\0';
    engine::write_file_atomic(list.string(), names);
  }
  const std::string command = "xargs -0 md5sum < '" + list.string() + "' > /dev/null";
  const auto md5_begun = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "library_bench: md5sum failed\n");
  const double md5 = std::chrono::duration<double>(std::chrono::steady_clock::now() - md5_begun).count();

  const double wait = 1.0;  // the loader's waiting second before the check
  print_run("first start (cache empty):  ", first);
  print_run("start with the cache filled:", cached);
  std::printf("  of which the waiting second before the check: %.2f s\n", wait);
  std::printf("md5sum over the %d song files: %.3f s; cached start / md5sum = %.1f (%.1f without the waiting second)\n",
              songs, md5, cached.seconds / md5, (cached.seconds - wait) / md5);
  if (keep.empty()) fs::remove_all(root);
  return 0;
}

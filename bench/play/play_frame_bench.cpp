// The per-frame work of the play screen on a worst-case double chart: 200 BPM, 24th-note
// streams over all ten panels, two holds in every measure, a change of rows per beat every
// eighth measure (so the block list is long), 2000 measures. The bot plays it, so notes are
// taken and holds held as in a real play. Reports the median, 99th percentile and largest
// time of one frame's phases (everything but drawing), then of whole frames drawn on the
// software renderer for a stretch, and the peak memory of the process.
// With --practice RATE the same chart is practised instead: fifty measures from the middle
// looped three times at RATE percent (the rules on the scaled clock, a fresh play of the
// whole track at every pass's start); the largest frame is then a pass's start.
//
//   play_frame_bench [measures] [--practice RATE]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"
#include "game/game.hpp"
#include "play/conductor.hpp"
#include "play/play_command.hpp"
#include "play/practice_conductor.hpp"
#include "play/silent_device.hpp"

namespace {

std::string heavy_double_chart(int measures) {
  std::string text = "#TITLE:Heavy;\r\n#ARTIST:Bench;\r\n#MUSIC:none.ogg;\r\n#OFFSET:0;\r\n#BPMS:0=200;\r\n";
  text += "#NOTEDATA:;\r\n#STEPSTYPE:pump-double;\r\n#METER:28;\r\n#NOTES:\r\n";
  unsigned seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int m = 0; m < measures; ++m) {
    const int count = m % 8 == 7 ? 48 : 24;
    std::vector<std::string> rows(static_cast<std::size_t>(count), std::string(10, '0'));
    for (int r = 0; r < count; r += count / 24) rows[static_cast<std::size_t>(r)][next() % 10] = '1';
    for (int h = 0; h < 2; ++h) {
      const int lane = static_cast<int>(next() % 10);
      const int head = h * count / 2, tail = head + count / 4;
      rows[static_cast<std::size_t>(head)][lane] = '2';
      rows[static_cast<std::size_t>(tail)][lane] = '3';
      for (int r = head + 1; r < tail; ++r) rows[static_cast<std::size_t>(r)][lane] = '0';
    }
    if (m % 4 == 2) rows[static_cast<std::size_t>(count - 1)][next() % 10] = 'M';
    for (const std::string& row : rows) text += row + "\r\n";
    text += m + 1 < measures ? ",\r\n" : ";\r\n";
  }
  return text;
}

double percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

double peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  int measures = 2000, practice_rate = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--practice" && i + 1 < argc) {
      practice_rate = std::atoi(argv[++i]);
    } else {
      measures = std::atoi(argv[i]);
    }
  }
  const auto folder = std::filesystem::temp_directory_path() / "pellomira-play-bench";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "heavy.ssc").string();
  const std::string text = heavy_double_chart(measures);
  std::ofstream(path, std::ios::binary) << text;

  engine::HeadlessHost host;
  engine::Engine engine(host, PELLOMIRA_ASSETS_DIR);
  play::SilentDevice device((folder / "storage").string());
  game::Game game(engine, device);
  engine.set_context(&game);
  game.paths.private_dir = (folder / "private").string();
  game.settings.break_stage = 0;
  game.play.run.autoplay = true;
  game.play.run.watch_song_end = false;
  game.play.run.practice = practice_rate > 0;

  const auto setup_start = std::chrono::steady_clock::now();
  engine::Checked<> ready = play::select_single_song(game, path, text, 2, 0);
  if (ready) ready = play::make_play_screen(game);
  if (!ready) {
    std::fprintf(stderr, "play_frame_bench: %s\n", ready.reason().c_str());
    return 1;
  }
  const double setup_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - setup_start).count();
  engine.start("play");
  engine.set_drawing(false);  // the rules alone; a stretch below is drawn on its own
  const double end_row = measures * 768.0 + 400;
  play::PracticeConductor* practice = nullptr;
  if (practice_rate > 0) {
    engine.run_frame();  // the play screen's objects are made
    practice = engine.screen().find<play::PracticeConductor>();
    practice->start({measures / 2, measures / 2 + 49}, practice_rate);
  }
  const auto more = [&] {
    return practice ? practice->practice().passes().size() < 3 : game.play.clock.position < end_row;
  };
  std::vector<double> phases, drawing;
  phases.reserve(static_cast<std::size_t>(measures) * 72);
  while (more()) {
    const auto t0 = std::chrono::steady_clock::now();
    engine.run_frame();
    const auto t1 = std::chrono::steady_clock::now();
    phases.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    // A stretch of frames is also drawn, on the software renderer of the headless host.
    if (phases.size() > 3000 && phases.size() <= 3600) {
      engine.screen().run_draw(engine.graphics());
      drawing.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t1).count());
    }
  }
  std::printf("chart: %d measures, %zu blocks and holds, set up in %.1f ms\n", measures, game.play.rules->track().order.size(),
              setup_ms);
  if (practice) {
    for (const rules::PassResult& pass : practice->practice().passes())
      std::printf("practice pass at %d %%: perfect %d great %d good %d bad %d miss %d\n", pass.rate,
                  pass.counters.perfect, pass.counters.great, pass.counters.good, pass.counters.bad,
                  pass.counters.miss);
  } else {
    std::printf("play: perfect %d great %d good %d bad %d miss %d\n", game.play.counters.perfect,
                game.play.counters.great, game.play.counters.good, game.play.counters.bad, game.play.counters.miss);
  }
  std::printf("per-frame phases (no drawing), %zu frames: median %.2f us, p99 %.2f us, max %.2f us\n", phases.size(),
              percentile(phases, 0.5), percentile(phases, 0.99), percentile(phases, 1.0));
  if (!drawing.empty())
    std::printf("drawing (software renderer), %zu frames: median %.2f us, p99 %.2f us\n", drawing.size(),
                percentile(drawing, 0.5), percentile(drawing, 0.99));
  std::printf("peak memory: %.1f MB\n", peak_megabytes());
  return 0;
}

// The rules of play alone, without the engine:
// - re-judging a replay of the heaviest chart of the original tunes (the bot's play of the
//   chart with the most notes), from the replay's text and the song file's bytes, as the
//   game server will do for every record: median and largest of several runs;
// - the timing error the judge sees for presses at random moments within frames, when each
//   press carries its time (how long before its frame read it), and when it is seen as the
//   frame reads it (as polling once a frame does).
//
//   rules_bench [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "chart/chart_loading.hpp"
#include "chart/song_header.hpp"
#include "engine/core/files.hpp"
#include "engine/core/md5.hpp"
#include "rules/autoplay.hpp"
#include "rules/playable_chart.hpp"
#include "rules/replay.hpp"

namespace {

std::string read_bytes(const std::filesystem::path& path) { return engine::read_file(path.string()).value_or(""); }

double percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

struct Candidate {
  std::filesystem::path file;
  std::string bytes;
  int style = 1;
  std::size_t chart = 0;
  int notes = 0;
};

rules::Play start(const Candidate& c, const rules::Replay& replay) {
  const chart::SongHeader song = chart::read_song_header(c.bytes, c.file.string(), "");
  const rules::PlayableChart playable =
      rules::read_playable_chart(c.bytes, *chart::chart_locator(song, c.style, c.chart), c.style);
  return rules::start_play(playable, rules::replay_options(replay, playable.panels));
}

void bench_replay_judging(int runs) {
  // The heaviest chart: the most notes the bot's play judges.
  Candidate heaviest;
  rules::Replay best_replay;
  for (const auto& pack : std::filesystem::directory_iterator(PELLOMIRA_CONTENT_DIR "/packs")) {
    for (const auto& file : std::filesystem::directory_iterator(pack.path())) {
      if (file.path().extension() != ".ssc") continue;
      Candidate c{file.path(), read_bytes(file.path())};
      const chart::SongHeader song = chart::read_song_header(c.bytes, c.file.string(), "");
      for (c.style = 1; c.style <= 2; ++c.style) {
        for (c.chart = 0; chart::chart_locator(song, c.style, c.chart); ++c.chart) {
          rules::Replay replay;
          replay.song_digest = engine::md5_hex(c.bytes);
          replay.song_file = c.file.string();
          replay.style = c.style;
          replay.chart = c.chart;
          replay.autoplay = true;
          rules::Play play = start(c, replay);
          rules::Autoplay bot;
          while (!play.chart_done()) {
            play.begin_frame(1.0 / 60);
            std::vector<rules::PanelEvent> events = bot.plan(play);
            play.end_frame(events);
            replay.frames.push_back({1.0 / 60, std::move(events)});
          }
          const rules::Counters& n = play.counters();
          c.notes = n.perfect + n.great + n.good + n.bad + n.miss;
          replay.counters = n;
          if (c.notes > heaviest.notes) heaviest = c, best_replay = replay;
        }
      }
    }
  }
  const std::string text = rules::replay_text(best_replay);
  std::vector<double> ms;
  rules::Result result;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto replay = rules::read_replay(text);
    if (!replay) {
      std::fprintf(stderr, "rules_bench: %s\n", replay.reason().c_str());
      std::exit(1);
    }
    const auto judged = rules::judge_replay(*replay, heaviest.bytes, heaviest.file.string());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!judged) {
      std::fprintf(stderr, "rules_bench: %s\n", judged.reason().c_str());
      std::exit(1);
    }
    result = *judged;
  }
  std::printf("replay re-judged: %s %s chart %zu, %d notes, %zu frames, %zu bytes of replay\n",
              heaviest.file.filename().c_str(), heaviest.style == 2 ? "double" : "single", heaviest.chart,
              heaviest.notes, best_replay.frames.size(), text.size());
  std::printf("  same result: %s (perfect %d, score %.0f); %d runs: median %.2f ms, max %.2f ms\n",
              result.counters == best_replay.counters ? "yes" : "NO", result.counters.perfect,
              result.counters.score, runs, percentile(ms, 0.5), percentile(ms, 1.0));
}

// A chart of taps in sixteenths over the five panels in turn at 150 BPM.
std::string stream_chart(int measures) {
  std::string text = "#TITLE:Stream;\r\n#MUSIC:none.ogg;\r\n#OFFSET:0;\r\n#BPMS:0=150;\r\n";
  text += "#NOTEDATA:;\r\n#STEPSTYPE:pump-single;\r\n#METER:10;\r\n#NOTES:\r\n";
  for (int m = 0; m < measures; ++m) {
    for (int r = 0; r < 16; ++r) {
      std::string row = "00000";
      if (m > 0) row[static_cast<std::size_t>(r % 5)] = '1';
      text += row + "\r\n";
    }
    text += m + 1 < measures ? ",\r\n" : ";\r\n";
  }
  return text;
}

// Every note pressed exactly when it comes; the frames last 16.7 ms give or take 1.5 ms. A
// frame reads the presses made since the frame before it, at the moment its clock stands on
// its judging position: each press carries how long before that moment it came (as the
// devices' event times give it), or, polled, none.
void bench_timing_error() {
  const std::string text = stream_chart(64);
  const chart::SongHeader song = chart::read_song_header(text, "stream.ssc", "");
  const rules::PlayableChart playable = rules::read_playable_chart(text, *chart::chart_locator(song, 1, 0), 1);
  for (bool timed : {false, true}) {
    rules::Play play = rules::start_play(playable, rules::Options{});
    std::mt19937 random(42);
    std::uniform_real_distribution<double> jitter(-0.0015, 0.0015);
    // The notes' times: 150 BPM, a sixteenth every 0.1 s from the second measure on.
    std::vector<double> note_times;
    for (int k = 0; k < 63 * 16; ++k) note_times.push_back(1.6 + 0.1 * k);
    std::vector<double> lengths;  // measured frame lengths
    for (int k = 0; k < 60 * 120; ++k) lengths.push_back(1.0 / 60 + jitter(random));
    std::size_t next_note = 0;
    double clock_time = 0;  // the time of the judge's position in the current frame
    std::vector<double> errors;
    for (std::size_t k = 0; k < lengths.size() && !play.chart_done(); ++k) {
      play.begin_frame(lengths[k]);
      clock_time += lengths[k];
      std::vector<rules::PanelEvent> events;
      while (next_note < note_times.size() && note_times[next_note] <= clock_time) {
        const int panel = static_cast<int>(next_note % 16 % 5) + 1;
        const auto back = static_cast<std::int64_t>(std::llround((note_times[next_note] - clock_time) * 1e6));
        events.push_back({panel, true, timed ? back : 0});
        events.push_back({panel, false, timed ? back : 0});
        ++next_note;
      }
      std::stable_sort(events.begin(), events.end(),
                       [](const auto& a, const auto& b) { return a.offset_micros < b.offset_micros; });
      for (const rules::NoteEvent& note : play.end_frame(events).notes) {
        if (note.kind == rules::NoteEvent::Kind::tap) errors.push_back(std::abs(note.error_ms));
      }
    }
    std::printf("timing error the judge sees, %s: %zu presses, mean %.3f ms, p99 %.3f ms, max %.3f ms\n",
                timed ? "with each press's time in the frame" : "polled once a frame", errors.size(),
                [&] {
                  double sum = 0;
                  for (double e : errors) sum += e;
                  return sum / static_cast<double>(errors.size());
                }(),
                percentile(errors, 0.99), percentile(errors, 1.0));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  bench_replay_judging(runs);
  bench_timing_error();
  return 0;
}

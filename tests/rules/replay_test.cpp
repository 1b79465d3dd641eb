// Replays: a play's input kept as text and judged again by the rules alone, on every chart
// of the original tunes, played by the bot and by an imperfect player.
#include <gtest/gtest.h>

#include <filesystem>

#include "chart/chart_loading.hpp"
#include "chart/song_header.hpp"
#include "engine/core/files.hpp"
#include "engine/core/md5.hpp"
#include "rules/autoplay.hpp"
#include "rules/replay.hpp"
#include "rules_fixture.hpp"

namespace {

// A read that yields no value becomes empty text, so no error is raised here.
std::string read_bytes(const std::filesystem::path& path) { return engine::read_file(path.string()).value_or(""); }

// A player who is not the bot: the bot's presses come late within the frame by a varying
// part of it, one in seven is never made, and the frames vary in length as measured ones do.
struct ImperfectPlayer {
  rules::Autoplay bot;
  unsigned seed = 7;
  int presses = 0;
  // The seed advances first, then bits 16 to 30 of it are returned, a value from 0 to 32767. The
  // start value is fixed, so a play draws the same sequence on every run.
  unsigned next() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; }
  // Between 15.000 and 18.499 ms, in whole microseconds.
  double frame_seconds() { return (15000.0 + static_cast<double>(next() % 3500)) / 1e6; }
  std::vector<rules::PanelEvent> plan(const rules::Play& play, double seconds) {
    std::vector<rules::PanelEvent> events;
    for (rules::PanelEvent e : bot.plan(play)) {
      // Only presses are counted, and the count runs on across frames: the 7th, 14th and so on are
      // dropped. Releases pass through, even the one that belongs to a dropped press.
      if (e.down && ++presses % 7 == 0) continue;
      // Replaces the bot's own offset with one from 0 to just under the frame's length. The
      // remainder needs a frame of at least one microsecond.
      e.offset_micros = static_cast<std::int64_t>(next() % static_cast<unsigned>(seconds * 1e6));
      events.push_back(e);
    }
    // The new offsets are drawn independently of the bot's order, so the events are put back in
    // order of time.
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.offset_micros < b.offset_micros; });
    return events;
  }
};

// Plays the chart to its end, recording the replay.
rules::Replay play_and_record(const std::string& bytes, const std::string& path, int style, std::size_t chart,
                              bool imperfect, bool& exists) {
  const chart::SongHeader song = chart::read_song_header(bytes, path, engine::md5_hex(bytes));
  const auto locator = chart::chart_locator(song, style, chart);
  exists = locator.has_value();
  rules::Replay replay;
  // An empty replay goes back with exists false, which is how the caller learns that the style has
  // no more charts.
  if (!exists) return replay;
  replay.song_digest = song.digest;
  replay.song_file = path;
  replay.style = style;
  replay.chart = chart;
  replay.judging = imperfect ? rules::Judging::hard : rules::Judging::normal;
  replay.speed_option = imperfect ? 3.5 : 1;
  replay.autoplay = !imperfect;
  const rules::PlayableChart playable = rules::read_playable_chart(bytes, *locator, style);
  // The options are derived from the replay itself, so the play runs under the settings that are
  // recorded. The judging, speed and autoplay fields must therefore be set before this.
  rules::Play play = rules::start_play(playable, rules::replay_options(replay, playable.panels));
  rules::Autoplay bot;
  ImperfectPlayer player;
  // The cap of 216000 frames, about an hour of play, ends the loop if the chart never finishes.
  while (!play.chart_done() && play.frames() < 60L * 3600) {
    const double seconds = imperfect ? player.frame_seconds() : 1.0 / 60;
    play.begin_frame(seconds);
    std::vector<rules::PanelEvent> events = imperfect ? player.plan(play, seconds) : bot.plan(play);
    play.end_frame(events);
    // The events are moved out here, so end_frame has to use them first.
    replay.frames.push_back({seconds, std::move(events)});
  }
  replay.counters = play.counters();
  return replay;
}

TEST(Replays, EveryChartOfTheOriginalTunesIsJudgedAgainAsItWasPlayed) {
  int replays = 0, imperfect_plays_with_misses = 0;
  for (const auto& pack : std::filesystem::directory_iterator(RULES_CONTENT_DIR)) {
    for (const auto& file : std::filesystem::directory_iterator(pack.path())) {
      if (file.path().extension() != ".ssc") continue;
      const std::string bytes = read_bytes(file.path()), path = file.path().string();
      for (int style : {1, 2}) {
        // The loop has no upper bound: the first index without a chart clears exists in the bot's
        // pass, which breaks both loops.
        for (std::size_t chart = 0;; ++chart) {
          bool exists = false;
          for (bool imperfect : {false, true}) {
            const rules::Replay played = play_and_record(bytes, path, style, chart, imperfect, exists);
            if (!exists) break;
            const std::string which = path + " style " + std::to_string(style) + " chart " + std::to_string(chart) +
                                      (imperfect ? " (imperfect)" : " (bot)");
            const std::string text = rules::replay_text(played);
            const engine::Checked<rules::Replay> read = rules::read_replay(text);
            ASSERT_TRUE(read) << which << ": " << read.reason();
            EXPECT_TRUE(read->frames == played.frames) << which << ": the frames do not read back as written";
            // Writing the read replay again must give the same text, which also covers the written
            // fields outside the frames.
            EXPECT_EQ(rules::replay_text(*read), text) << which;
            const engine::Checked<rules::Result> judged = rules::judge_replay(*read, bytes, path);
            ASSERT_TRUE(judged) << which << ": " << judged.reason();
            EXPECT_TRUE(judged->counters == played.counters) << which;
            if (imperfect && played.counters.miss > 0) ++imperfect_plays_with_misses;
            ++replays;
          }
          if (!exists) break;
        }
      }
    }
  }
  // At least 14 charts, each played twice, so a content folder with too few charts fails instead
  // of passing unchecked.
  EXPECT_GE(replays, 2 * 7 * 2);
  EXPECT_GT(imperfect_plays_with_misses, 0) << "the imperfect player is imperfect";
}

TEST(Replays, AReplayOfAChangedChartOrNotOursIsRefused) {
  const std::filesystem::path file = std::filesystem::path(RULES_CONTENT_DIR) / "PM001" / "Hexa Sunrise.ssc";
  std::string bytes = read_bytes(file);
  bool exists = false;
  const rules::Replay played = play_and_record(bytes, file.string(), 1, 0, false, exists);
  ASSERT_TRUE(exists);
  // Flipping the lowest bit of the byte after the 7 characters of the tag keeps the file's length
  // and its notes. The replay was recorded before this and still holds the digest of the unchanged
  // bytes.
  bytes[bytes.find("#TITLE:") + 7] ^= 1;  // one letter of the title
  const engine::Checked<rules::Result> judged = rules::judge_replay(played, bytes, file.string());
  EXPECT_FALSE(judged);
  // The wording is checked too, so a refusal for some other cause does not pass.
  EXPECT_NE(judged.reason().find("has changed"), std::string::npos) << judged.reason();

  const std::string text = rules::replay_text(played);
  // Three texts to refuse: one that is no replay, a real one cut in half, and a real header whose
  // frames are replaced by a single handwritten frame line.
  for (const std::string& other : {std::string("#TITLE:Not a replay;\n"), text.substr(0, text.size() / 2),
                                   text.substr(0, text.find("\nf ")) + "\nf 0.0166 11+0\n"}) {
    const engine::Checked<rules::Replay> read = rules::read_replay(other);
    EXPECT_FALSE(read) << other.substr(0, 40);
    EXPECT_FALSE(read.reason().empty());
  }
}

}  // namespace

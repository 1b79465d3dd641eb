// The life bar's fill and failure rule, the grades, and the local best.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/ini.hpp"
#include "play/failure.hpp"
#include "play/life_bar.hpp"
#include "play/results.hpp"
#include "rules/judgement.hpp"
#include "play_fixture.hpp"

namespace {

using play_testing::make_ssc;
using play_testing::PlayFixture;
using play_testing::rows;

// Life, failure, grades and the results screen are checked here, partly by playing charts in the
// fixture and partly by calling the rules and results functions directly. The played tests load a
// chart, set life, scores or song texts by hand, run frames, and read the counters or the results
// object after the screen has changed. The chart built here has its only tap at beat 16, which is
// 3072 cr or 384 frames in, so life can be set and watched for the first seconds without a
// judgement moving it.
std::string long_chart() {
  std::vector<std::vector<std::string>> measures(12, rows(4, {}));
  measures[4] = rows(4, {{0, "10000"}});
  return make_ssc(measures);
}

TEST(LifeBar, FillsFromOneToFiftyAndAMissDuringTheFillLowersIt) {
  PlayFixture f;
  f.load(make_ssc({rows(4, {{0, "10000"}}), rows(4, {})}));
  EXPECT_DOUBLE_EQ(f.p.counters.life, 1);
  EXPECT_DOUBLE_EQ(f.p.counters.combo, 1);  // the combo starts at 1
  f.frames(30);
  // The tap at beat 0 is missed once it is 200 cr late (25 frames): life 1 + 30 - 5.
  EXPECT_EQ(f.p.counters.miss, 1);
  EXPECT_DOUBLE_EQ(f.p.counters.life, 26);
  f.frames(30);
  // The fill stops at the level 50, not after a fixed number of steps: from 26 it needs 24 more
  // frames, and the last 6 of these 30 add nothing.
  EXPECT_DOUBLE_EQ(f.p.counters.life, 50);
}

TEST(LifeBar, TheStageFailsWhenLifeStaysBelowOneForTwoSeconds) {
  struct Case {
    double breakstage;
    double life_back;  // life given back after one second (0: none)
    bool fails;
  };
  for (const Case c : {Case{1, 0, true}, Case{1, 0.5, false}, Case{0, 0, false}}) {
    PlayFixture f;
    f.game.settings.break_stage = c.breakstage;
    f.load(long_chart());
    // Written again after the load, so the case's value is in force whatever loading does to the
    // settings.
    f.game.settings.break_stage = c.breakstage;
    // One second lets the start fill finish; otherwise it would go on raising the life of 0.8 set
    // next.
    f.frames(60);
    f.rules().set_life(0.8);
    f.frames(60);
    f.rules().set_life(f.rules().counters().life + c.life_back);  // 1.3: back above 1 before the timer fires
    // With the 60 frames before, life has been low for 121 frames, just past the 120 that make two
    // seconds. The case given 0.5 back went above 1 halfway, so its timer must not fire.
    f.frames(61);
    EXPECT_EQ(f.p.counters.stage_failed, c.fails ? 1 : 0) << c.breakstage << " " << c.life_back;
    EXPECT_EQ(f.engine.screen().exists<play::StageFailure>(), c.fails);
    EXPECT_EQ(f.p.song_ended, c.fails);
  }
}

TEST(Failure, StopsTheMusicCountsNoMoreAndShowsTheResultsWithTheFailure) {
  PlayFixture f;
  f.load(long_chart());
  f.frames(60);
  f.rules().set_life(0);
  f.frames(121);
  ASSERT_TRUE(f.engine.screen().exists<play::StageFailure>());
  const auto& calls = f.device.calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "music_stop"), calls.end());
  // A copy, so that the attempted judgement leaves the screen's own counters alone; it carries the
  // failed stage with it, and that is what makes the call return false.
  rules::Counters counters = f.p.counters;
  rules::Clock clock;
  EXPECT_FALSE(rules::apply_judgement(counters, clock, 1));  // a failed stage counts nothing
  EXPECT_EQ(counters.perfect, 0);
  // Planted before the results open, so finding it false at the end shows that a failed stage
  // clears the record.
  f.p.records.new_record = true;
  f.frames(480);
  ASSERT_EQ(f.engine.screen().name(), "results");
  const auto* results = f.engine.screen().find<play::Results>();
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->grade, "F") << "however few notes were missed before";
  EXPECT_TRUE(f.p.counters.stage_failed);
  EXPECT_FALSE(f.p.records.new_record);
}

// "334000" beside "334000", not "334.000": the bests are written as the score is.
TEST(Results, TheBestsAreWrittenAsTheScoreIs) {
  PlayFixture f;
  f.load(long_chart());
  f.game.song_table.songs.at(0).local_score = 334000;
  // Seven digits matter here: a real written with a stream's default six would come out as
  // 1.23457e+06.
  f.p.records.world_record = 1234567;
  f.engine.goto_screen(game::screens::results);
  f.frames(2);
  const auto* results = f.engine.screen().find<play::Results>();
  ASSERT_NE(results, nullptr);
  const auto bests = results->best_texts();
  EXPECT_EQ(bests[0], play::score_text(334000));
  EXPECT_EQ(bests[0], "334000");
  EXPECT_EQ(bests[1], "1234567");
}

TEST(Grades, FollowTheirTableInOrder) {
  struct Case {
    play::Counts counts;
    std::string grade;
    double percent;
  };
  // The counts are perfect, great, good, bad and miss, worth 2, 1, 0, -4 and -8 points out of 2 a
  // note. So 99 perfects and a bad make (198 - 4) / 200 = 97 percent, and three misses make -24 /
  // 6 = -400. The grade is not the percentage alone: that 97 with a bad is an A, while about 91
  // without one is an SP. No notes at all give 0, not a division by zero.
  const Case cases[] = {
      {{10, 0, 0, 0, 0}, "SD", 100},
      {{10, 1, 0, 0, 0}, "SP", 100 * 21.0 / 22},
      {{10, 0, 1, 0, 0}, "SP", 100 * 20.0 / 22},
      {{99, 0, 0, 1, 0}, "A", 97},
      {{0, 10, 0, 0, 0}, "C", 50},
      {{7, 0, 0, 0, 1}, "D", 100 * 6.0 / 16},
      {{0, 0, 0, 0, 3}, "F", -400},
      {{0, 0, 0, 0, 0}, "F", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules::grade_of(c.counts), c.grade) << c.grade;
    EXPECT_DOUBLE_EQ(rules::grade_percent(c.counts), c.percent) << c.grade;
  }
  EXPECT_EQ(play::grade_frame("SD"), 0);
  EXPECT_EQ(play::grade_frame("F"), 6);
}

TEST(Results, TheTimingIsSummedUpByItsMeanSpreadAndMedian) {
  const play::TimingSummary none = play::summarize_timing({});
  EXPECT_EQ(none.presses, 0u);
  // Errors -10, 0, 4, 30: mean 6, spread sqrt((256 + 36 + 4 + 576) / 4), median 2.
  const play::TimingSummary t = play::summarize_timing({{0, -10}, {0.3, 30}, {0.5, 0}, {1, 4}});
  EXPECT_EQ(t.presses, 4u);
  EXPECT_DOUBLE_EQ(t.mean_ms, 6);
  EXPECT_DOUBLE_EQ(t.spread_ms, std::sqrt(872.0 / 4));
  EXPECT_DOUBLE_EQ(t.median_ms, 2);
}

TEST(Results, KeepTheLocalBestOnlyWhenItIsBeaten) {
  PlayFixture f;
  f.load(long_chart());
  const std::string digest = f.game.song_table.songs[0].digest;
  // The rounds build on each other: 3000 meets the 5000 stored before it and must leave it, then
  // 8000 replaces it. The settings file is loaded afresh in each round, so the best must have
  // reached the disk under the song's digest as well as the table.
  for (const auto& [score, kept] : {std::pair{5000.0, 5000.0}, {3000.0, 5000.0}, {8000.0, 8000.0}}) {
    f.p.counters.score = score;
    play::store_local_best(f.game);
    EXPECT_DOUBLE_EQ(f.game.song_table.songs[0].local_score, kept);
    EXPECT_DOUBLE_EQ(engine::IniFile::load(f.settings_path()).read_real("local_score", digest, 0), kept);
  }
}

TEST(Results, TheSongsTextsAreUpperCasedOnceAndCutToALengthThePanelsHold) {
  PlayFixture f;
  f.load(long_chart());
  chart::SongTable& t = f.game.song_table;
  t.songs[0].title = std::string(20 << 20, 'a');  // a 20 MB title
  t.songs[0].artist = "Se\xC3\xB1or Steps";
  std::string accents;
  for (int i = 0; i < 70; ++i) accents += "\xC3\xA9";  // two bytes each
  // 70 letters make 140 bytes. The limit is 64 letters, not bytes, so 128 bytes stay before the
  // dots.
  t.songs[0].genre = accents;
  f.engine.goto_screen(game::screens::results);
  f.frames(2);
  const auto* results = f.engine.screen().find<play::Results>();
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->title, std::string(64, 'A') + "...");
  // Only the plain letters are raised; the two bytes of the accented one pass through unchanged.
  EXPECT_EQ(results->artist, "SE\xC3\xB1OR STEPS");
  EXPECT_EQ(results->genre, accents.substr(0, 128) + "...") << "never cut inside a letter";
}

TEST(Results, TheLabelRotatesThroughTheOptionsThatAreOn) {
  // The order is NB, FD, then HM or VM, chosen by the last argument being 0 or 1. The first two
  // arguments switch NB and FD on, and a label that is off is skipped: from NB with FD off the
  // next is VM. With both off, HM follows itself.
  EXPECT_EQ(play::next_status_label("NB", 1, 1, 0), "FD");
  EXPECT_EQ(play::next_status_label("FD", 1, 1, 0), "HM");
  EXPECT_EQ(play::next_status_label("HM", 1, 1, 0), "NB");
  EXPECT_EQ(play::next_status_label("NB", 1, 0, 1), "VM");
  EXPECT_EQ(play::next_status_label("VM", 0, 1, 1), "FD");
  EXPECT_EQ(play::next_status_label("HM", 0, 0, 0), "HM");
}

}  // namespace

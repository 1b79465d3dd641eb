// Practice on the play screen, driven by the panels alone as a pad player would: the strip's
// mark, the start and the end, the rate on the up panels' release, both up panels to pause,
// stepping, playing on, and back out to the level choice; the music follows at the rate.
#include <gtest/gtest.h>

#include "play/practice_conductor.hpp"
#include "play_fixture.hpp"
#include "rules/timing_effects.hpp"

namespace {

using play_testing::make_ssc;
using play_testing::rows;

constexpr int down_left = 1, up_left = 2, centre = 3, up_right = 4, down_right = 5;

struct PracticeScreen : ::testing::Test, play_testing::PlayFixture {
  play::PracticeConductor* conductor = nullptr;
  void open() {
    game.play.run.practice = true;
    std::vector<std::vector<std::string>> measures;
    for (int m = 1; m <= 12; ++m) measures.push_back(rows(4, {{0, "10000"}, {2, m >= 7 && m <= 10 ? "01110" : "00100"}}));
    load(make_ssc(measures));
    conductor = engine.screen().find<play::PracticeConductor>();
    ASSERT_NE(conductor, nullptr);
  }
  void tap(int panel) {
    press(panel);
    frame();
  }
  // Both up panels held together, then let go.
  void both_up() {
    hold(up_left);
    hold(up_right);
    frame();
    release(up_left);
    release(up_right);
    frame();
  }
};

TEST_F(PracticeScreen, ThePanelsAloneSetASectionAndTheRateThenPauseStepAndPlayOn) {
  open();
  EXPECT_EQ(conductor->stage(), play::PracticeConductor::Stage::choosing);
  // The mark starts on the densest section, measures 7 to 10, and moves on through the
  // others to the strip's measure 1.
  ASSERT_EQ(conductor->hardest().size(), 2u);
  EXPECT_EQ(conductor->mark(), -2);
  EXPECT_EQ(conductor->hardest().front(), (rules::Section{7, 10}));
  tap(down_right);
  EXPECT_EQ(conductor->mark(), -1);
  tap(down_right);
  EXPECT_EQ(conductor->mark(), 1);
  tap(down_left);
  tap(down_right);
  tap(down_right);
  tap(down_right);
  tap(centre);  // the start: measure 3
  tap(down_right);
  tap(down_right);
  tap(up_left);  // the rate, on the strip
  tap(up_left);
  EXPECT_EQ(conductor->rate(), 90);
  EXPECT_EQ(conductor->stage(), play::PracticeConductor::Stage::choosing);
  tap(centre);  // the end: measure 5
  ASSERT_EQ(conductor->stage(), play::PracticeConductor::Stage::playing);
  EXPECT_EQ(conductor->practice().section(), (rules::Section{3, 5}));
  EXPECT_EQ(conductor->practice().rate(), 90);
  // The music plays from the lead-in (measure 1) at 90 %.
  EXPECT_DOUBLE_EQ(device.music_start, 0);
  EXPECT_DOUBLE_EQ(device.music_rate, 0.9);

  // Up-right in the lead-in: 95 %, the music on from where the chart stands.
  frames(30);
  tap(up_right);
  EXPECT_EQ(conductor->practice().rate(), 95);
  EXPECT_DOUBLE_EQ(device.music_rate, 0.95);
  const double chart_ms = 1000 * rules::chart_seconds(rules().lists(), 0, rules().clock().position);
  EXPECT_NEAR(device.music_start, chart_ms, 1000 * rules().clock().rows_this_frame / (3.2 * rules().clock().bpm) + 1e-6);

  // Both up panels pause, with the rate as it was; the music stops.
  both_up();
  ASSERT_EQ(conductor->stage(), play::PracticeConductor::Stage::paused);
  EXPECT_EQ(conductor->practice().rate(), 95);
  EXPECT_FALSE(device.music_playing);
  // A beat on, two beats on, a beat back: on the beat grid.
  const double paused_at = rules().clock().position;
  tap(down_right);
  const double first_beat = rules().clock().position;
  EXPECT_GT(first_beat, paused_at);
  EXPECT_DOUBLE_EQ(std::fmod(first_beat, 192), 0);
  tap(down_right);
  tap(down_right);
  tap(down_left);
  EXPECT_DOUBLE_EQ(rules().clock().position, first_beat + 192);
  // The centre panel plays the pass again from its lead-in.
  tap(centre);
  EXPECT_EQ(conductor->stage(), play::PracticeConductor::Stage::playing);
  EXPECT_LT(rules().clock().position, 192);
  EXPECT_TRUE(device.music_playing);
}

TEST_F(PracticeScreen, BackLeadsFromThePauseToTheStripAndOutToTheLevelChoice) {
  open();
  tap(centre);  // the hardest section
  ASSERT_EQ(conductor->stage(), play::PracticeConductor::Stage::playing);
  EXPECT_EQ(conductor->practice().section(), (rules::Section{7, 10}));
  // Back pauses even during the section's notes, where both up panels are steps.
  frames_until(rules::measure_start(7) + 10);
  host.tap_key(engine::keys::back);
  frame();
  ASSERT_EQ(conductor->stage(), play::PracticeConductor::Stage::paused);
  both_up();
  ASSERT_EQ(conductor->stage(), play::PracticeConductor::Stage::choosing);
  EXPECT_EQ(conductor->mark(), 7);
  // A start set on the strip is taken back first; then the strip leaves practice.
  tap(centre);
  both_up();
  EXPECT_EQ(engine.screen().name(), "play");
  both_up();
  frames(2);
  EXPECT_NE(engine.screen().name(), "play");
  EXPECT_TRUE(game.selection.back_to_level_choice);
  EXPECT_FALSE(game.play.run.practice);
  EXPECT_FALSE(device.music_playing);
}

}  // namespace

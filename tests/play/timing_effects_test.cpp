// The row clock and the timing effects that correct it at the end of every frame.
#include <gtest/gtest.h>

#include "rules/timing_effects.hpp"

namespace {

using chart::TimingList;
using chart::TimingRow;
using chart::TimingState;

TimingList list(std::vector<TimingRow> rows) { return TimingList{TimingState::rows, std::move(rows)}; }

// The clock with the chart's timing lists and the effects' state.
struct TimedClock {
  chart::TimingLists lists;
  rules::Clock clock;
  rules::TimingEffects effects;
};

TimedClock clock_at(double bpm) {
  TimedClock p;
  p.lists.bpms = list({{0, bpm}});
  p.clock.bpm = bpm;
  p.clock.note_speed = 1;
  rules::reset_timing_effects(p.effects, p.lists);
  return p;
}

// Advances one frame of `seconds` and runs the effects, as the conductor does.
void frame(TimedClock& p, double seconds = 1.0 / 60) {
  rules::advance_clock(p.clock, seconds, rules::Judging::normal);
  rules::run_timing_effects(p.clock, p.effects, p.lists);
}

TEST(RowClock, AdvancesByTheMeasuredFrameAndWidensTheWindowsWithIt) {
  TimedClock p = clock_at(150);
  rules::advance_clock(p.clock, 1.0 / 60, rules::Judging::normal);
  EXPECT_DOUBLE_EQ(p.clock.rows_this_frame, 8);
  EXPECT_DOUBLE_EQ(p.clock.windows[1], 40);
  EXPECT_DOUBLE_EQ(p.clock.windows[5], 200);
  rules::advance_clock(p.clock, 2.0 / 60, rules::Judging::hard);  // a frame twice as long, hard judgement
  EXPECT_DOUBLE_EQ(p.clock.position, 24);
  EXPECT_DOUBLE_EQ(p.clock.windows[1], 32);
  EXPECT_DOUBLE_EQ(p.clock.windows[5], 160);
}

TEST(TempoChange, TheOvershootIsRetimedAtTheNewTempo) {
  TimedClock p = clock_at(120);
  p.lists.bpms = list({{0, 120}, {100, 240}});
  p.clock.position = 108;  // 8 cr past the change
  rules::apply_tempo_changes(p.clock, p.effects, p.lists);
  EXPECT_DOUBLE_EQ(p.clock.position, 116);
  EXPECT_DOUBLE_EQ(p.clock.bpm, 240);
}

TEST(Stops, HoldTheClockForTheirLengthAtTheTempoInForce) {
  // 1 second at 150 BPM is 480 cr of advance: 60 frames of 8.
  TimedClock p = clock_at(150);
  p.lists.stops = list({{96, 1}});
  for (int i = 0; i < 12; ++i) frame(p);  // reaches 96 exactly
  EXPECT_DOUBLE_EQ(p.clock.position, 96);
  for (int i = 0; i < 59; ++i) frame(p);
  EXPECT_DOUBLE_EQ(p.clock.position, 96);
  frame(p);
  EXPECT_DOUBLE_EQ(p.clock.position, 96);  // held for exactly 480 cr, no excess yet
  frame(p);
  EXPECT_DOUBLE_EQ(p.clock.position, 104);

  // A tempo change at the stop's position sets its length: 1 s at 300 BPM is 960 cr.
  TimedClock q = clock_at(150);
  q.lists.bpms = list({{0, 150}, {96, 300}});
  q.lists.stops = list({{96, 1}});
  for (int i = 0; i < 12 + 60; ++i) frame(q);
  EXPECT_DOUBLE_EQ(q.clock.position, 96);
}

TEST(Stops, SeveralShortStopsAreServedWithinOneFrame) {
  TimedClock p = clock_at(150);
  p.lists.stops = list({{10, 0.001}, {12, 0.001}});  // 0.48 cr each
  p.clock.position = 8;
  frame(p);  // to 16: both stops passed, 0.96 cr held back
  EXPECT_DOUBLE_EQ(p.clock.position, 16 - 0.96);
  EXPECT_EQ(p.effects.stop_index, 2u);
}

TEST(Warps, JumpToTheirEndExactlyAndWaitForAStopAtTheirStart) {
  TimedClock p = clock_at(150);
  p.lists.bpms = list({{0, 150}, {300, 200}});
  p.lists.warps = list({{96, 2}});
  p.clock.position = 99.5;
  rules::apply_warps(p.clock, p.effects, p.lists);
  EXPECT_DOUBLE_EQ(p.clock.position, 480);  // 96 + 384, the overshoot dropped
  EXPECT_DOUBLE_EQ(p.clock.bpm, 200);       // tempo changes jumped over are applied

  TimedClock q = clock_at(150);
  q.lists.stops = list({{96, 0.1}});
  q.lists.warps = list({{96, 2}});
  for (int i = 0; i < 12; ++i) frame(q);
  EXPECT_DOUBLE_EQ(q.clock.position, 96);  // the stop holds, the warp waits
  for (int i = 0; i < 7; ++i) frame(q);    // 6 frames of stop, then the excess and the warp
  EXPECT_DOUBLE_EQ(q.clock.position, 480);
}

TEST(Delays, UseTheStopArithmeticAndTellJudgementWhereTheyAre) {
  TimedClock p = clock_at(150);
  p.lists.delays = list({{96, 0.5}});
  rules::reset_timing_effects(p.effects, p.lists);
  EXPECT_TRUE(p.effects.has_next_delay);
  EXPECT_DOUBLE_EQ(p.effects.next_delay_row, 96);
  for (int i = 0; i < 12 + 30; ++i) frame(p);
  EXPECT_DOUBLE_EQ(p.clock.position, 96);
  frame(p);
  EXPECT_DOUBLE_EQ(p.clock.position, 104);
  EXPECT_FALSE(p.effects.has_next_delay);
}

TEST(SpeedChanges, BlendLinearlyOrSwitchAtOnce) {
  struct Case {
    double length, unit;
    int frames_after;  // frames after crossing the change at 96
    double ratio;      // expected ssc_spd / user_spd
  };
  // At 150 BPM a beat is 24 frames; 2 beats from ratio 1 to 3 reach 2 after one beat.
  for (const Case c : {Case{0, 0, 0, 3}, Case{2, 0, 24, 2}, Case{2, 0, 96, 3}, Case{0.8, 1, 24, 2}}) {
    TimedClock p = clock_at(150);
    p.lists.speeds = list({{0, 1, 0, 0}, {96, 3, c.length, c.unit}});
    rules::reset_timing_effects(p.effects, p.lists);
    for (int i = 0; i < 12 + c.frames_after; ++i) frame(p);
    EXPECT_NEAR(p.clock.scroll_speed, c.ratio, 1e-9) << c.length << " " << c.unit << " " << c.frames_after;
  }
}

TEST(SpeedChanges, ABeatBlendPausesDuringAStopAndASecondsBlendGoesOn) {
  for (double unit : {0.0, 1.0}) {
    TimedClock p = clock_at(150);
    // 2 beats, or 0.8 s (2 beats at 150 BPM), from 96 on; a 1 s stop at 96.
    p.lists.speeds = list({{0, 1, 0, 0}, {96, 3, unit == 0 ? 2 : 0.8, unit}});
    p.lists.stops = list({{96, 1}});
    rules::reset_timing_effects(p.effects, p.lists);
    for (int i = 0; i < 12 + 24; ++i) frame(p);
    // The blend runs before the stop puts the clock back, so a beat blend stands at one
    // frame's advance (8 cr) for as long as the stop lasts.
    EXPECT_NEAR(p.clock.scroll_speed, unit == 0 ? 1 + 2 * (8.0 / 192) / 2 : 2, 1e-9) << unit;
  }
}

TEST(ScrollPosition, FollowsTheCurrentScrollBlock) {
  TimedClock p;
  p.clock.position = 500;
  p.clock.block_start_row = 400;
  p.clock.block_scroll_start = 1000;
  p.clock.block_scroll_speed = 0.5;
  for (const auto& [distancia, expected] : {std::pair{0.0, 1000.0}, {-10.0, 950.0}, {10.0, 1050.0}}) {
    p.clock.block_scroll_span = distancia;
    rules::update_scroll_position(p.clock);
    EXPECT_DOUBLE_EQ(p.clock.scroll_position, expected) << distancia;
  }
}

}  // namespace

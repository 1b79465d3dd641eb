// Presses judged at their own time: the clock is taken on from the frame's judging position
// by the press's offset (or back, for a step read after it happened), through the tempo
// changes, stops and warps it crosses. At 150 BPM and 60 frames per second the clock moves 8 cr a frame and 0.48 cr a
// millisecond; the windows are 40, 80, 120, 160 and 200 cr.
#include <gtest/gtest.h>

#include <optional>

#include "rules_fixture.hpp"

namespace {

using play_testing::make_ssc;
using play_testing::rows;
using rules::NoteEvent;
using rules::PanelEvent;

// The first event of that kind in the report.
std::optional<NoteEvent> first_of(const rules::FrameReport& report, NoteEvent::Kind kind) {
  for (const NoteEvent& note : report.notes)
    if (note.kind == kind) return note;
  return std::nullopt;
}

TEST(TimedPresses, APressEightMillisecondsIntoTheFrameIsJudgedEightMillisecondsCloser) {
  // A 192-row measure puts its rows 4 cr apart: row 1 of the second measure lies at 772.
  const auto tap_at_772 = make_ssc({rows(4, {}), rows(192, {{1, "10000"}})});
  std::string tempo_change = tap_at_772;  // 150 BPM, then 300 from beat 3.8 (730), 2 cr past the frame at 728
  tempo_change.replace(tempo_change.find("#BPMS:0=150.000000;"), 19, "#BPMS:0=150,3.8=300;");
  std::vector<std::string> stop_measure(192, "00000");
  stop_measure[157] = "10000";  // at 628, 44 cr past the clock as it stands in the stop at 576
  std::vector<std::string> hold_measure(384, "00000");  // rows 2 cr apart
  hold_measure[0] = "00200";
  hold_measure[200] = "00300";
  struct Case {
    const char* what;
    std::string ssc;
    long frame;                         // the frame of the press (its judging position below)
    PanelEvent event;                   // its offset is set to 0 and to 8 ms
    std::vector<PanelEvent> beforehand;  // in the first frame
    NoteEvent::Kind kind;
    int at_start, eight_in;  // the judgement at the frame's start and 8 ms in; -1 none
  };
  const Case cases[] = {
      // 728: the tap 44 cr (91.7 ms) ahead, a Great; 8 ms later 40.2, a Perfect.
      {"a tap", tap_at_772, 91, {1, true, 0}, {}, NoteEvent::Kind::tap, 2, 1},
      // 768: a hold's head 4 cr ahead, taken by holding from the press on.
      {"a hold's head", make_ssc({rows(4, {}), rows(192, {{1, "00200"}, {13, "00300"}})}), 96, {3, true, 0}, {},
       NoteEvent::Kind::held, 1, 1},
      // 1536 (held from the start): the body row at 1538 is 2 cr ahead. Let go at the
      // frame's start the lane holds nothing this frame; let go 8 ms in (3.84 cr) it held
      // through that row.
      {"a hold's release", make_ssc({rows(4, {}), rows(4, {}), hold_measure}), 192, {3, false, 0}, {{3, true, 0}},
       NoteEvent::Kind::held, -1, 1},
      // 608: a mine 160 cr ahead, on the far edge, is out of reach; 8 ms later it is 156.2
      // cr ahead, in reach.
      {"a mine", make_ssc({rows(4, {}), rows(192, {{0, "M0000"}})}), 76, {1, true, 0}, {}, NoteEvent::Kind::mine, -1,
       0},
      // 728, the tempo doubling 2 cr on: 47.9 ms before the tap, and 39.9 ms 8 ms later.
      {"across a tempo change", tempo_change, 91, {1, true, 0}, {}, NoteEvent::Kind::tap, 2, 1},
      // The clock stands at 576 for a second (judged at 584): the tap stays 44 cr ahead, a
      // Great either way, but the press comes 8 ms closer to it.
      {"inside a stop", make_ssc({stop_measure, rows(4, {})}, "#STOPS:3=1;\r\n"), 80, {1, true, 0}, {},
       NoteEvent::Kind::tap, 2, 2},
  };
  for (const Case& c : cases) {
    std::optional<NoteEvent> judged[2];
    for (int k = 0; k < 2; ++k) {
      rules::Play play = rules_testing::start(c.ssc);
      PanelEvent event = c.event;
      event.offset_micros = k == 0 ? 0 : 8000;
      judged[k] = first_of(rules_testing::play_to_frame(play, c.frame, {event}, c.beforehand), c.kind);
      const int expected = k == 0 ? c.at_start : c.eight_in;
      ASSERT_EQ(judged[k].has_value(), expected >= 0) << c.what << " at " << event.offset_micros << " us";
      if (judged[k]) {
        EXPECT_EQ(judged[k]->judgement, expected) << c.what << " at " << event.offset_micros << " us";
      }
    }
    if (judged[0] && judged[1]) {
      EXPECT_NEAR(judged[1]->error_ms - judged[0]->error_ms, 8, 1e-6) << c.what;
    }
  }
}

// A step on a device is read by the frame after it: its offset counts back from that frame's
// reading. 8 ms after frame F read its input is (frame length - 8 ms) before frame F + 1 reads
// it, and a press there is judged the same, through the same tempo change, stop or warp.
TEST(TimedPresses, AStepReadByTheNextFrameIsJudgedWhereTheClockStoodWhenItCame) {
  const auto tap_at_772 = make_ssc({rows(4, {}), rows(192, {{1, "10000"}})});
  std::string tempo_change = tap_at_772;
  tempo_change.replace(tempo_change.find("#BPMS:0=150.000000;"), 19, "#BPMS:0=150,3.8=300;");
  std::vector<std::string> after_warp(192, "00000");
  after_warp[2] = "10000";
  const auto warp = make_ssc({rows(4, {}), after_warp}, "#WARPS:3=1;\r\n", "pump-single", 140);
  const std::int64_t frame_micros = 16667;  // a 60th of a second, rounded as the engine's
  struct Case {
    const char* what;
    std::string ssc;
    long frame;
  } cases[] = {{"a tap", tap_at_772, 91}, {"across a tempo change", tempo_change, 91}, {"across a warp", warp, 77}};
  for (const Case& c : cases) {
    rules::Play planned = rules_testing::start(c.ssc), stepped = rules_testing::start(c.ssc);
    const auto ahead = first_of(rules_testing::play_to_frame(planned, c.frame, {{1, true, 8000}}), NoteEvent::Kind::tap);
    const auto back =
        first_of(rules_testing::play_to_frame(stepped, c.frame + 1, {{1, true, 8000 - frame_micros}}), NoteEvent::Kind::tap);
    ASSERT_TRUE(ahead.has_value()) << c.what;
    ASSERT_TRUE(back.has_value()) << c.what;
    EXPECT_EQ(back->judgement, ahead->judgement) << c.what;
    EXPECT_NEAR(back->error_ms, ahead->error_ms, 0.01) << c.what;
  }
  // Read as it happened (0 back) a step is judged where the frame judges, as ever.
  rules::Play at_read = rules_testing::start(tap_at_772), back_then = rules_testing::start(tap_at_772);
  const auto now = first_of(rules_testing::play_to_frame(at_read, 91, {{1, true, 0}}), NoteEvent::Kind::tap);
  const auto before = first_of(rules_testing::play_to_frame(back_then, 91, {{1, true, -8000}}), NoteEvent::Kind::tap);
  ASSERT_TRUE(now && before);
  EXPECT_NEAR(now->error_ms - before->error_ms, 8, 1e-6);
}

TEST(TimedPresses, TheTimingErrorIsTheTimeFromTheNoteAcrossTheChartsTiming) {
  // 728, the tap at 772 (44 cr at 150 BPM) early; across the doubling at 730 less early.
  const auto tap_at_772 = make_ssc({rows(4, {}), rows(192, {{1, "10000"}})});
  std::string doubled = tap_at_772;
  doubled.replace(doubled.find("#BPMS:0=150.000000;"), 19, "#BPMS:0=150,3.8=300;");
  for (const auto& [ssc, error] : {std::pair{tap_at_772, -44 / 0.48}, {doubled, -(2 / 0.48 + 42 / 0.96)}}) {
    rules::Play play = rules_testing::start(ssc);
    const auto tap = first_of(rules_testing::play_to_frame(play, 91, {{1, true, 0}}), NoteEvent::Kind::tap);
    ASSERT_TRUE(tap.has_value());
    EXPECT_NEAR(tap->error_ms, error, 1e-9);
  }
}

TEST(TimedPresses, APressLaterInTheFrameThanAWarpJudgesTheNotesBeyondIt) {
  // At 140 BPM a frame is 7.47 cr, so frame 77 judges at 574.9, just before the warp at 576
  // that jumps to 768; the tap at 776 lies 201 cr ahead, out of reach. 8 ms later the clock
  // has crossed the warp and the tap is 8 cr ahead: a Perfect, 12.2 ms early (2.4 ms of the
  // 8 reach the warp, the rest run on from 768).
  std::vector<std::string> after_warp(192, "00000");
  after_warp[2] = "10000";
  const auto ssc = make_ssc({rows(4, {}), after_warp}, "#WARPS:3=1;\r\n", "pump-single", 140);
  for (const auto& [offset, perfect] : {std::pair{0, false}, {8000, true}}) {
    rules::Play play = rules_testing::start(ssc);
    const auto tap = first_of(rules_testing::play_to_frame(play, 77, {{1, true, offset}}), NoteEvent::Kind::tap);
    ASSERT_EQ(tap.has_value(), perfect) << offset;
    if (!tap) continue;
    EXPECT_EQ(tap->judgement, 1);
    const double rows_per_ms = 3.2 * 140 / 1000, judged_at = 77 * 3.2 * 140 / 60;
    EXPECT_NEAR(tap->error_ms, 8 - (576 - judged_at) / rows_per_ms - 8 / rows_per_ms, 1e-6);
  }
}

}  // namespace

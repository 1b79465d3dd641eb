// Judgement on the play screen: the windows, chords, the frame's first judgement, mines,
// holds with their grace, fake and delayed rows. At 150 BPM and 60 frames per second the
// row clock moves 8 cr a frame, so the normal windows are 40, 80, 120, 160 and 200 cr.
#include <gtest/gtest.h>

#include "play_fixture.hpp"

namespace {

using play_testing::make_ssc;
using play_testing::PlayFixture;
using play_testing::rows;

// One tap in lane 1, `shift` cr after beat 4 (a 192-row measure puts rows 4 cr apart).
std::string tap_at_beat_4(int shift) { return make_ssc({rows(4, {}), rows(192, {{shift / 4, "10000"}})}); }

TEST(Judgement, EachWindowGivesItsJudgementAndAPressBeyondBadTakesNothing) {
  struct Case {
    int distance;   // cr the tap lies ahead of the receptor when pressed (negative: late)
    int judgement;  // 0: nothing taken
  };
  // A row exactly at the Bad window's far edge lies past the rows looked at.
  const Case cases[] = {{40, 1},  {44, 2},  {80, 2},  {84, 3},   {120, 3},  {124, 4}, {156, 4},
                        {160, 0}, {-40, 1}, {-44, 2}, {-160, 4}, {-164, 0}, {0, 1}};
  for (const Case& c : cases) {
    PlayFixture f;
    const int shift = 4 * ((c.distance % 8 + 8) % 8 == 4 ? 1 : 0);  // lands on the 8 cr grid
    f.load(tap_at_beat_4(shift));
    const double tap = 768 + shift;
    f.frames_until(tap - c.distance - 8);
    ASSERT_DOUBLE_EQ(f.p.clock.position + 8, tap - c.distance) << c.distance;
    f.press(1);
    f.frame();
    const int counts[] = {f.p.counters.perfect, f.p.counters.great, f.p.counters.good, f.p.counters.bad};
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(counts[m - 1], m == c.judgement ? 1 : 0) << "distance " << c.distance;
    EXPECT_EQ(f.p.counters.miss, 0) << c.distance;
  }
}

TEST(Judgement, ATapIsMissedInTheFirstFrameItIsBeyondTheMissWindow) {
  PlayFixture f;
  f.load(tap_at_beat_4(0));
  f.frames_until(768 + 200);  // exactly 200 cr late: not yet
  EXPECT_EQ(f.p.counters.miss, 0);
  f.frame();
  EXPECT_EQ(f.p.counters.miss, 1);
  EXPECT_EQ(f.p.counters.combo, 0);
  EXPECT_EQ(f.p.counters.miss_combo, 1);
  EXPECT_EQ(f.p.counters.score, 0);  // never below 0
}

TEST(Judgement, AJumpIsJudgedOnceByItsLastNoteAndMissedOncePerNote) {
  PlayFixture f;
  f.load(make_ssc({rows(4, {}), rows(4, {{0, "10001"}}), rows(4, {{0, "01010"}})}));
  f.frames_until(768 - 40);
  f.press(1);
  f.frame();
  EXPECT_EQ(f.p.counters.perfect + f.p.counters.great, 0);  // half a jump judges nothing
  f.frames_until(768 + 48);
  f.press(5);
  f.frame();
  EXPECT_EQ(f.p.counters.great, 1);  // by the second press's distance, 48 cr late
  EXPECT_EQ(f.p.counters.combo, 2);
  f.frames_until(1536 + 208);
  EXPECT_EQ(f.p.counters.miss, 2);  // the jump let through: a Miss for each of its notes
  EXPECT_EQ(f.p.counters.miss_combo, 2);
}

TEST(Judgement, GoodAndBadTapsStayOnTheTrackAsFakeTaps) {
  PlayFixture f;
  f.load(make_ssc({rows(4, {}), rows(4, {{0, "10000"}})}));
  f.frames_until(768 - 104);
  f.press(1);
  f.frame();
  EXPECT_EQ(f.p.counters.good, 1);
  EXPECT_EQ(f.blocks()[0].rows[4], "F0000");
}

TEST(Judgement, OnlyTheFirstPlainTapOfAFrameIsTakenButOtherTapLettersAreNot) {
  // Two blocks (the rows per beat change at beat 4); lanes 1 and 2 pressed in one frame,
  // 96 cr after the first tap and 96 cr before the second: both at Good distance.
  for (const char* second : {"01000", "0{1|s|0}000"}) {  // a plain tap, a sudden tap "J"
    PlayFixture f;
    f.load(make_ssc({rows(4, {{3, "10000"}}), rows(8, {{0, second}})}));
    ASSERT_GE(f.blocks().size(), 2u);
    f.frames_until(672);
    f.press(1);
    f.press(2);
    f.frame();
    EXPECT_EQ(f.blocks()[0].rows[3], "F0000");
    const bool plain = second[1] == '1';
    EXPECT_EQ(f.blocks()[1].rows[0], plain ? "01000" : "0F000") << second;
    EXPECT_EQ(f.p.counters.good, plain ? 1 : 2) << second;
  }
}

TEST(Judgement, APressedMineHurtsAndAMineBesideATapDoesNoHarmUnpressed) {
  PlayFixture f;
  f.load(make_ssc({rows(4, {}), rows(4, {{0, "M0000"}, {2, "1M000"}})}));
  f.frames(60);  // the life bar's start fill is over
  const double life = f.p.counters.life;
  f.frames_until(768 - 100);
  f.press(1);
  f.frame();
  EXPECT_DOUBLE_EQ(f.p.counters.life, life - 30);
  EXPECT_EQ(f.blocks()[0].rows[4], "F0000");  // taken at Good distance: drawn as a tap
  EXPECT_EQ(f.p.counters.good, 0);             // but a mine is not judged
  f.frames_until(1152);
  f.press(1);
  f.frame();
  EXPECT_EQ(f.p.counters.perfect, 1);
  EXPECT_EQ(f.blocks()[0].rows[6], "0M000");
}

// A hold of one beat in sixteenths from beat 4 in lane 3: head, three body rows, tail.
std::string one_beat_hold() { return make_ssc({rows(4, {}), rows(16, {{0, "00200"}, {4, "00300"}})}); }

TEST(Holds, HeldThroughoutEveryRowIsAPerfectAndTheHoldLeavesAtItsTail) {
  PlayFixture f;
  f.load(one_beat_hold());
  f.frames_until(700);
  f.hold(3);
  f.frames_until(768);
  auto* hold = f.screen_hold();
  ASSERT_NE(hold, nullptr);
  EXPECT_DOUBLE_EQ(hold->head_position, f.p.clock.position);  // pinned on the receptor
  f.frames_until(1000);
  EXPECT_EQ(f.p.counters.perfect, 5);
  EXPECT_EQ(f.p.counters.miss, 0);
  EXPECT_EQ(f.screen_hold(), nullptr);
}

TEST(Holds, AShortReleaseIsBridgedByTheGraceAndALongOneMissesTheBody) {
  struct Case {
    int released_frames;
    bool misses;
  };
  for (const Case c : {Case{6, false}, Case{60, true}}) {
    PlayFixture f;
    f.load(make_ssc({rows(4, {}), rows(16, {{0, "00200"}, {8, "00300"}})}));
    f.frames_until(700);
    f.hold(3);
    f.frames_until(800);
    f.release(3);
    f.frames(c.released_frames);
    f.hold(3);
    f.frames_until(1400);
    // Two beats in sixteenths hold 9 cells: head, 7 body rows, tail.
    EXPECT_EQ(f.p.counters.perfect + f.p.counters.miss, 9) << c.released_frames;
    EXPECT_EQ(f.p.counters.miss > 0, c.misses) << c.released_frames;
  }
}

TEST(FakeRows, RowsInsideAFakeOrWarpEntryAreMarkedBoundsIncluded) {
  PlayFixture f;
  // Fake from beat 5 for one beat: the rows at beats 5 and 6 are fake, the row after is not.
  f.load(make_ssc({rows(4, {}), rows(8, {{2, "10000"}, {4, "10000"}, {5, "10000"}})}, "#FAKES:5=1;\r\n"));
  const auto& notes = f.blocks()[1].rows;
  EXPECT_EQ(notes[2], "10000*");
  EXPECT_EQ(notes[4], "10000*");
  EXPECT_EQ(notes[5], "10000");
  f.frames_until(1500);
  EXPECT_EQ(f.p.counters.miss, 1);  // only the real one is missed
}

TEST(Delays, RowsAtADelayCannotBeTakenBeforeItEnds) {
  PlayFixture f;
  f.load(make_ssc({rows(4, {}), rows(4, {{0, "10000"}})}, "#DELAYS:4=0.5;\r\n"));
  f.frames_until(768);
  f.press(1);
  f.frame();
  EXPECT_EQ(f.p.counters.perfect, 0);  // the clock stands at the delay: the row waits
  f.frames(30);                        // the half second has passed
  f.press(1);
  f.frame();
  EXPECT_EQ(f.p.counters.perfect + f.p.counters.great + f.p.counters.good + f.p.counters.bad, 1);
}

}  // namespace

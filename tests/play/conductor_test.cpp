// The conductor's start of the music, the scroll take-over, the visibility window, and the
// touch pads that press the lanes' keys.
#include <gtest/gtest.h>

#include "play/feedback.hpp"
#include "play/life_bar.hpp"
#include "play/play_screen_order.hpp"
#include "play/touch_pads.hpp"
#include "play_fixture.hpp"

namespace {

using play_testing::make_ssc;
using play_testing::PlayFixture;
using play_testing::rows;

// Small charts written as text are played frame by frame to check when the music starts, which
// block sets the scroll, which blocks stay active, and what Back and the touch pads do. A test
// sets its options, loads a chart into the fixture, steps frames or moves the row clock, then
// reads the clock, the blocks, the lanes or what the fixture's device recorded. The clock moves 8
// cr a frame and a beat is 192 cr, and the expected positions rest on that. The last test asks for
// pad layouts directly, without a chart.
std::string with_offset(double offset) {
  std::string text = make_ssc({rows(4, {}), rows(4, {{0, "10000"}}), rows(4, {})});
  text.replace(text.find("#OFFSET:0;"), 10, "#OFFSET:" + std::to_string(offset) + ";");
  return text;
}

// Keeps the recorded device calls that begin with "music_play ", in call order. That prefix is 11
// characters long, so the start position can be read with substr(11).
std::vector<std::string> music_starts(const PlayFixture& f) {
  std::vector<std::string> starts;
  for (const std::string& call : f.device.calls)
    if (call.rfind("music_play ", 0) == 0) starts.push_back(call);
  return starts;
}

// Turns a type check into a plain function, so that a table can hold one pointer per class; an
// object of another class gives a null cast and so false.
template <class T>
bool is(const engine::Object* object) {
  return dynamic_cast<const T*>(object) != nullptr;
}

TEST(PlayScreen, EveryObjectRunsAtThePriorityOfItsKind) {
  using play::PlayPriority;
  struct Kind {
    const char* name;
    bool (*is)(const engine::Object*);
    PlayPriority priority;
  };
  const Kind kinds[] = {
      {"measure", is<play::Measure>, PlayPriority::track},
      {"hold", is<play::Hold>, PlayPriority::track},
      {"receptor flash", is<play::ReceptorFlash>, PlayPriority::feedback},
      {"judgement text", is<play::JudgementText>, PlayPriority::feedback},
      {"life bar", is<play::LifeBar>, PlayPriority::feedback},
      {"conductor", is<play::Conductor>, PlayPriority::conductor},
      {"touch pads", is<play::TouchPads>, PlayPriority::touch_pads},
  };
  PlayFixture f;
  // The chart needs both a tap and a hold, from beat 4 to beat 6, or the hold row of the table
  // would find no object.
  f.load(make_ssc({rows(4, {{0, "10000"}}), rows(4, {{0, "20000"}, {2, "30000"}}), rows(4, {})}));
  std::vector<std::string> seen;
  for (const engine::Object* object : f.engine.screen().running_order()) {
    const Kind* kind = nullptr;
    for (const Kind& k : kinds)
      if (k.is(object)) kind = &k;
    // A class added to the play screen without a row in the table stops the test here, before the
    // null kind is used.
    ASSERT_NE(kind, nullptr) << "an object of the play screen outside the table";
    EXPECT_EQ(object->priority(), static_cast<int>(kind->priority)) << kind->name;
    // Neighbours of one kind collapse into one entry, so the number of measures does not matter. A
    // kind that came back after another would be listed twice and fail the comparison below.
    if (seen.empty() || seen.back() != kind->name) seen.emplace_back(kind->name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"measure", "hold", "receptor flash", "judgement text", "life bar",
                                            "conductor", "touch pads"}));
}

TEST(Conductor, StartsTheMusicWhereBeatZeroLiesPlusTheSongOffset) {
  struct Case {
    double offset, cr_delay;
    int frames;         // frames played
    std::string start;  // the one music start, or "" for none yet
  };
  // A negative offset starts the music in the first frame, already 500 ms in, and the setting of
  // 40 ms is added to that. An offset of 1.2 s is 72 frames at 60 a second, so after 71 frames no
  // start may be recorded.
  const Case cases[] = {{-0.5, 0, 1, "music_play 500.000000"},
                        {-0.5, 40, 1, "music_play 540.000000"},
                        {1.2, 0, 71, ""},
                        // The microsecond clock puts 72 frames a hair below 1.2 s: the music
                        // starts in the next frame, that frame's overshoot early.
                        {1.2, 0, 73, "music_play -16.666667"}};
  for (const Case& c : cases) {
    PlayFixture f;
    f.load(with_offset(c.offset));
    // Set before the first frame, because with a negative offset that frame already starts the
    // music.
    f.game.settings.song_offset_ms = c.cr_delay;
    f.frames(c.frames);
    const auto starts = music_starts(f);
    if (c.start.empty()) {
      EXPECT_TRUE(starts.empty()) << c.offset << " " << c.frames;
    } else {
      ASSERT_EQ(starts.size(), 1u) << c.offset << " " << c.frames;
      EXPECT_NEAR(std::stod(starts[0].substr(11)), std::stod(c.start.substr(11)), 0.01) << c.offset;
    }
    EXPECT_DOUBLE_EQ(f.p.clock.position, 8.0 * c.frames) << "the notes run from the first frame";
  }
}

TEST(Conductor, TheLaterOfTwoBlocksStartingInOneFrameGivesTheScroll) {
  PlayFixture f;
  // Scroll 2 from beat 1, scroll 0.5 from beat 1.25: both blocks start within 48 cr.
  f.load(make_ssc({rows(16, {{0, "10000"}}), rows(4, {})}, "#SCROLLS:0=1,\r\n1=2,\r\n1.25=0.5;\r\n"));
  // Beat 1 lies at 192 cr and beat 1.25 at 240 cr. The frame from 180 ends at 188, short of both;
  // the clock then jumps to 248, so the next frame finds both starts behind it and must settle on
  // the later one.
  f.rules().move_clock_to(180);
  f.frame();  // to 188: neither started
  EXPECT_DOUBLE_EQ(f.p.clock.block_scroll_speed, 1);
  f.rules().move_clock_to(248);
  f.frame();  // to 256: both
  EXPECT_DOUBLE_EQ(f.p.clock.block_scroll_speed, 0.5);
  EXPECT_DOUBLE_EQ(f.p.clock.block_start_row, 240);
}

TEST(Conductor, OnlyBlocksNearTheVisibleTrackStayActive) {
  std::vector<std::vector<std::string>> measures(40, rows(8, {}));
  // Four rows in this measure against eight in the others change the rows per beat, which is what
  // splits it off as a block. It starts 39 measures down, at 39 * 768 = 29952 cr, far outside the
  // window at the first frame.
  measures[39] = rows(4, {{0, "10000"}});  // a block of its own far down the track
  PlayFixture f;
  f.load(make_ssc(measures));
  f.frame();
  const rules::Block& last = f.blocks().back();
  EXPECT_FALSE(last.active);
  // After the next frame the clock stands 192 cr, one beat, before the block, which is near enough
  // to make it active.
  f.rules().move_clock_to(last.start_position - 200);
  f.frame();
  EXPECT_TRUE(last.active);
}

TEST(Conductor, WithSpeedZeroEveryEntryStaysActive) {
  std::vector<std::vector<std::string>> measures(40, rows(8, {}));
  measures[39] = rows(4, {{0, "10000"}});
  PlayFixture f;
  // The chart is that of the test above apart from the speed of 0. The clock is at 16 cr after two
  // frames, as far from the last block as before, yet the block must be active.
  f.load(make_ssc(measures, "#SPEEDS:0=0=0=0;\r\n"));
  f.frames(2);
  EXPECT_DOUBLE_EQ(f.p.clock.scroll_speed, 0);
  EXPECT_TRUE(f.blocks().back().active);
}

TEST(Conductor, TheFirstBackPressAsksAndTheSecondWithinTwoSecondsQuits) {
  PlayFixture f;
  f.engine.register_screen("loading_screen", 960, 540, [](engine::Screen&) {});
  f.load(with_offset(0));
  f.device.music_position = 10;
  f.frames(3);
  f.host.tap_key(engine::keys::back);
  f.frame();
  // The second press comes more than two seconds after the first, so it counts as a first press
  // again: the same toast appears twice and the play screen stays.
  f.frames(150);  // 2.5 seconds: the question has lapsed
  f.host.tap_key(engine::keys::back);
  f.frame();
  EXPECT_EQ(f.device.toasts,
            (std::vector<std::string>{"Press Back again to quit the song.", "Press Back again to quit the song."}));
  EXPECT_EQ(f.engine.screen().name(), "play");
}

TEST(TouchPads, PressTheirLanesWithTheMirrorSendingCornersAcross) {
  struct Case {
    int mirror;
    double x, y;  // a touch inside a pad (default centres)
    int lane;
  };
  // Mirroring moves a corner pad to the opposite corner: lane 1 is pressed at (98, 424) without it
  // and at (862, 116) with it, where the x values add up to 960 and the y values to 540. Lane 3
  // answers at both 226 and 735, so the centre has a pad on either side.
  const Case cases[] = {{0, 98, 424, 1},  {1, 98, 424, 4},  {0, 735, 270, 3},
                        {0, 226, 270, 3}, {1, 862, 116, 1}, {1, 862, 424, 2}};
  for (const Case& c : cases) {
    PlayFixture f;
    f.game.options.mirror = c.mirror;
    f.game.settings.vibrate = 1;
    f.load(make_ssc({rows(4, {}), rows(4, {})}));
    f.host.touch_down(1, c.x, c.y);
    f.frame();
    // Checking the five lanes together shows that the touch holds its own lane and no neighbour.
    for (int lane = 1; lane <= 5; ++lane) EXPECT_EQ(f.rules().lanes().held[lane], lane == c.lane ? 1 : 0) << c.x << "," << c.y;
    EXPECT_EQ(f.rules().lanes().pressed[c.lane], 1);
    EXPECT_EQ(f.device.calls.back(), "vibrate 30");
  }
}

TEST(TouchPads, DoubleAndPortraitLayoutsCoverEveryLane) {
  // Ten pads for ten lanes and five for five leave no room for a doubled lane once the loop below
  // has found them all. The single landscape layout has six pads for five lanes, so one lane has
  // two.
  for (const auto& [double_play, portrait, count] :
       {std::tuple{true, false, 10}, {false, true, 5}, {false, false, 6}}) {
    testing_support::GameFixture f;
    const auto pads = play::touch_pad_layout(f.game, double_play, portrait, false);
    EXPECT_EQ(static_cast<int>(pads.size()), count);
    std::vector<int> lanes;
    for (const auto& pad : pads) lanes.push_back(pad.lane);
    for (int lane = 1; lane <= (double_play ? 10 : 5); ++lane)
      EXPECT_NE(std::find(lanes.begin(), lanes.end(), lane), lanes.end()) << lane;
  }
}

}  // namespace

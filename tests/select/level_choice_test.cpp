// The level choice: single or double, the level carousel, the start and its time limit,
// and the world record from the game server.
#include <httplib.h>
#include <atomic>
#include <thread>

#include "select/board_window.hpp"
#include "select_fixture.hpp"
#include "support/game_server.hpp"

namespace {

using select_testing::SelectFixture;
using Stage = selection::SongWheel::Stage;

// The level choice of a song of one single chart.
void open_single_chart_song(SelectFixture& f) {
  f.song("A", "Song", {{"pump-single", 3}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  f.key('S', 20);
}

// The level choice of a song of four single charts, on the second.
void open_second_of_four_charts(SelectFixture& f) {
  f.song("A", "Song", {{"pump-single", 1}, {"pump-single", 2}, {"pump-single", 3}, {"pump-single", 4}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  f.key('S', 20);
  f.key('C', 15);
}

// The double level choice of a song of a single chart and a double one.
void open_double_of_two_styles(SelectFixture& f) {
  f.song("A", "Song", {{"pump-single", 3}, {"pump-double", 8}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  f.key('G', 20);
}

TEST(LevelChoice, TheChosenChartIsLimitedToTheChartsOfTheNextSong) {
  SelectFixture f;
  f.song("A", "Four", {{"pump-single", 1}, {"pump-single", 2}, {"pump-single", 3}, {"pump-single", 4}});
  f.song("A", "Two", {{"pump-single", 5}, {"pump-single", 6}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  f.key('S', 20);
  ASSERT_EQ(f.wheel()->stage(), Stage::level_choice);
  for (int i = 0; i < 3; ++i) f.key('C', 15);
  EXPECT_EQ(f.game.selection.chart, 3);
  EXPECT_EQ(f.wheel()->level_choice().level_cell_text(0), "4");
  f.key('Q', 30);  // back to browsing
  ASSERT_EQ(f.wheel()->stage(), Stage::browsing);
  f.key('C', 25);
  f.key('S', 20);
  EXPECT_EQ(f.game.selection.chart, 1);
  EXPECT_EQ(f.wheel()->level_choice().level_cell_text(0), "6");
}

TEST(LevelChoice, TheFirstBackOnlyDisarmsTheStart) {
  SelectFixture f;
  open_single_chart_song(f);
  f.key('S', 1);
  EXPECT_EQ(f.wheel()->level_choice().start_taps(), 1);
  f.key('Q', 1);
  EXPECT_EQ(f.wheel()->level_choice().start_taps(), 0);
  EXPECT_EQ(f.wheel()->stage(), Stage::level_choice);
  f.key('Q', 1);
  EXPECT_EQ(f.wheel()->stage(), Stage::back_to_browsing);
  f.key('Q', 1);  // during the way back: the wheel closes
  EXPECT_EQ(f.wheel()->stage(), Stage::closing);
}

TEST(LevelChoice, TheWheelClosingFromTheDoubleLevelChoiceKeepsShowingTheDoubleLevels) {
  SelectFixture f;
  open_double_of_two_styles(f);
  ASSERT_EQ(f.wheel()->stage(), Stage::level_choice);
  EXPECT_EQ(f.wheel()->level_choice().level_cell_text(0), "8");
  f.key('Q', 1);
  ASSERT_EQ(f.wheel()->stage(), Stage::back_to_browsing);
  f.key('Q', 1);  // the carousel is still in sight as the wheel closes
  ASSERT_EQ(f.wheel()->stage(), Stage::closing);
  EXPECT_TRUE(f.wheel()->level_carousel_shown());
  EXPECT_EQ(f.wheel()->level_choice().level_cell_text(0), "8");
}

TEST(LevelChoice, TwoStartTapsFadeIntoTheChartLoading) {
  SelectFixture f;
  open_double_of_two_styles(f);
  EXPECT_EQ(f.game.selection.style, game::Style::double_play);
  f.tap(700, 460);
  f.tap(260, 460);
  ASSERT_NE(f.engine.screen().find<ui::Fade>(), nullptr);
  f.frames(25);
  EXPECT_EQ(f.shown(), game::screens::chart_loading);
}

// P, or the lower panels twice each, twice over, open the chosen chart in practice: the
// sequence's steps bring the level back where it was. Other sequences of the lower panels
// only move the level; nothing is counted as a play of the song.
TEST(LevelChoice, PracticeOpensTheChosenChartByKeyOrByTheLowerPanels) {
  struct Case {
    std::string keys;
    bool practice;
    int chart;  // the chart then chosen
  } cases[] = {{"P", true, 1},          {"ZZCCZZCC", true, 1}, {"ZCZCZZCC", false, 1},
               {"ZZCCZZC", false, 0},  {"CZZCCZZCC", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SelectFixture f;
    open_second_of_four_charts(f);
    for (char k : c.keys) f.key(k, 3);
    f.frames(25);
    EXPECT_EQ(f.game.play.run.practice, c.practice);
    EXPECT_EQ(f.shown(), c.practice ? game::screens::chart_loading : game::screens::song_selection);
    EXPECT_EQ(f.game.selection.chart, c.chart);
    EXPECT_TRUE(f.game.player_songs.records.empty());
  }
}

// Both lower panels together open the chosen chart's board, whether they come down in the
// same frame or a few apart (the first one's step of the level is taken back); the
// practice sequence, whatever came before it, does not.
TEST(LevelChoice, TheLowerPanelsTogetherOpenTheBoardOfTheChosenChart) {
  struct Case {
    const char* what;
    int apart;       // frames between the two panels; -1: the practice sequence after a C
    bool board;
  } cases[] = {{"same frame", 0, true}, {"Z then C", 3, true}, {"C then Z", -2, true}, {"CZZCCZZCC", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectFixture f;
    open_second_of_four_charts(f);
    if (c.apart == -1) {
      for (char k : std::string("CZZCCZZCC")) f.key(k, 3);
    } else if (c.apart < 0) {
      f.chord('C', 'Z', -c.apart, 5);
    } else {
      f.chord('Z', 'C', c.apart, 5);
    }
    EXPECT_EQ(f.engine.screen().exists<selection::BoardWindow>(), c.board);
    EXPECT_EQ(f.game.play.run.practice, !c.board);
    if (c.board) {
      EXPECT_EQ(f.game.selection.chart, 1);
    }
  }
}

TEST(LevelChoice, WithoutATimeLimitALongIdleStartsNothing) {
  SelectFixture f;
  open_single_chart_song(f);
  ASSERT_EQ(f.wheel()->stage(), Stage::level_choice);
  f.frames(200 * 60);
  EXPECT_EQ(f.engine.screen().find<ui::Fade>(), nullptr);
  EXPECT_EQ(f.wheel()->stage(), Stage::level_choice);
  EXPECT_EQ(f.wheel()->timeout(), 0);
}

TEST(LevelChoice, TheTimeLimitStartsDoubleOnADoubleOnlySong) {
  SelectFixture f;
  f.song("A", "Doubles", {{"pump-double", 12}, {"pump-double", 15}});
  f.fill_library();
  f.game.settings.selection_time_limit = 60;
  f.game.selection.chart = 5;
  f.open_selection();
  f.open_channel();
  // The wheel counts a second at a time from its first frame; the last one starts the song.
  f.frames(60 * 60 - 40);
  EXPECT_EQ(f.engine.screen().find<ui::Fade>(), nullptr);
  EXPECT_EQ(f.wheel()->timeout(), 1);
  f.frames(30);
  ASSERT_NE(f.engine.screen().find<ui::Fade>(), nullptr);
  EXPECT_EQ(f.game.selection.style, game::Style::double_play);
  EXPECT_EQ(f.game.selection.chart, 1);
}

TEST(LevelChoice, TheTimeLimitWaitsWhileTheCommandWindowIsOpen) {
  SelectFixture f;
  f.song("A", "Song", {{"pump-single", 3}});
  f.fill_library();
  f.game.settings.selection_time_limit = 60;
  f.open_selection();
  f.open_channel();
  f.key('S', 20);
  for (const char* p = "ZCZCZC"; *p; ++p) f.key(*p, 2);
  f.frames(10);
  ASSERT_TRUE(f.wheel()->command_window_open());
  const int left = f.wheel()->timeout();
  f.frames(90 * 60);
  EXPECT_EQ(f.wheel()->timeout(), left);
  EXPECT_EQ(f.engine.screen().find<ui::Fade>(), nullptr);
  f.key('E', 12);  // close the window: the count goes on
  ASSERT_FALSE(f.wheel()->command_window_open());
  f.frames((left - 1) * 60 - 10);
  EXPECT_EQ(f.engine.screen().find<ui::Fade>(), nullptr);
  f.frames(150);
  EXPECT_EQ(f.shown(), game::screens::chart_loading);
}

// How many frames after `open` the time limit starts a song, read from a probe run.
int frames_until_the_time_limit_starts(void (*open)(SelectFixture&)) {
  SelectFixture probe;
  open(probe);
  int frames = 0;
  while (probe.engine.screen().find<ui::Fade>() == nullptr && frames < 70 * 60) {
    probe.frames(1);
    ++frames;
  }
  return frames;
}

void open_two_songs_with_a_time_limit(SelectFixture& f) {
  f.song("A", "Four", {{"pump-single", 1}, {"pump-single", 2}, {"pump-single", 3}, {"pump-single", 4}});
  f.song("A", "One", {{"pump-single", 5}});
  f.fill_library();
  f.game.settings.selection_time_limit = 3;
  f.game.selection.chart = 3;
  f.open_selection();
  f.open_channel();
}

// The time limit's last second ends while the wheel slides to the next song, or while it
// closes: the song that starts is the one the slide ends on, with a chart it has, and
// nothing starts on the way out.
TEST(LevelChoice, TheTimeLimitEndingDuringASlideOrTheWheelsCloseStartsOnlyWhatIsShown) {
  const int frames_to_start = frames_until_the_time_limit_starts(open_two_songs_with_a_time_limit);
  {
    SelectFixture f;
    open_two_songs_with_a_time_limit(f);
    f.frames(frames_to_start - 2);
    f.key('C', 40);
    ASSERT_NE(f.engine.screen().find<ui::Fade>(), nullptr);
    EXPECT_EQ(f.game.song_table.songs[static_cast<std::size_t>(f.game.selection.song)].title, "One");
    EXPECT_EQ(f.game.selection.chart, 0);
  }
  {
    SelectFixture f;
    open_two_songs_with_a_time_limit(f);
    f.frames(frames_to_start - 2);
    f.key('Q', 3 * 60);
    EXPECT_EQ(f.wheel(), nullptr);
    EXPECT_EQ(f.engine.screen().find<ui::Fade>(), nullptr);
    EXPECT_EQ(f.shown(), game::screens::song_selection);
  }
}

// Answers every record question with a body that is not JSON, counting them.
struct BrokenRecordServer {
  httplib::Server server;
  std::thread thread;
  std::atomic<int> questions{0};
  int port = 0;
  BrokenRecordServer() {
    server.Get("/pm/ranking/get_record.php", [this](const httplib::Request&, httplib::Response& res) {
      ++questions;
      res.set_content("<html>busy</html>", "text/html");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~BrokenRecordServer() {
    server.stop();
    thread.join();
  }
};

TEST(WorldRecord, ARepliesThatIsNotJsonIsAskedAgainThreeTimesAtMost) {
  BrokenRecordServer server;
  SelectFixture f;
  f.game.paths.server = "http://127.0.0.1:" + std::to_string(server.port);
  f.song("A", "Song", {{"pump-single", 3}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  f.key('S', 1);
  f.run_until([&] { return f.wheel()->level_choice().world_record().state != selection::WorldRecord::State::asking; },
              4000);
  EXPECT_EQ(server.questions.load(), 4);
  EXPECT_EQ(f.wheel()->level_choice().world_record().state, selection::WorldRecord::State::unknown);
  EXPECT_EQ(f.game.play.records.world_record, 0);
}

// The real game server on a fresh database: no record yet; the question is asked again at
// every choice of single or double, also for the same song.
TEST(WorldRecord, EveryChoiceOfStyleAsksTheGameServer) {
  const std::string program = PELLOMIRA_SERVER_PROGRAM;
  if (!engine::file_exists(program)) GTEST_SKIP() << "this build has no game server";
  SelectFixture f;
  std::filesystem::create_directories(f.root / "content");
  testing_support::GameServer server(program, (f.root / "content").string(), f.root);
  ASSERT_TRUE(server.listening());
  f.game.paths.server = server.url();
  f.song("A", "Song", {{"pump-single", 3}, {"pump-double", 9}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  const auto answered = [&] {
    return f.wheel()->level_choice().world_record().state != selection::WorldRecord::State::asking;
  };
  f.key('S', 1);
  const bool first = f.run_until(answered, 4000);
  const auto first_state = f.wheel()->level_choice().world_record().state;
  f.key('Q', 30);
  f.key('G', 1);
  const bool second = f.run_until(answered, 4000);
  server.stop();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first_state, selection::WorldRecord::State::none_yet);
  EXPECT_EQ(f.wheel()->level_choice().world_record().state, selection::WorldRecord::State::none_yet);
  EXPECT_EQ(f.wheel()->level_choice().record_requests(), 2);
}

}  // namespace

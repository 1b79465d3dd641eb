// Whole plays, from the chart file to the results, on the headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "chart/tool/chart_tool.hpp"
#include "engine/core/ini.hpp"
#include "play/feedback.hpp"
#include "play/play_command.hpp"
#include "play_fixture.hpp"
#include "rules/chart_tool_commands.hpp"

namespace {

struct ToolRun {
  int status;
  std::string out, err;
};

ToolRun tool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = chart::tool::run_chart_tool(args, out, err, rules::chart_tool_commands());
  return ToolRun{status, out.str(), err.str()};
}

double number_after(const std::string& json, const std::string& key) {
  const auto at = json.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::stod(json.substr(at + key.size() + 3));
}

// The game's own tunes: every chart, single and double, played by the bot. It never touches
// a mine and gets no Bad; where a mine lies in reach of a tap's press the bot waits for it to
// pass, so those taps may come late (a very few are lost), but most charts are all Perfect.
TEST(Autoplay, PlaysEveryChartOfTheOriginalTunesWithoutMissOrMine) {
  int charts = 0, all_perfect = 0;
  for (const auto& pack : std::filesystem::directory_iterator(PLAY_CONTENT_DIR)) {
    for (const auto& file : std::filesystem::directory_iterator(pack.path())) {
      if (file.path().extension() != ".ssc") continue;
      for (const char* style : {"single", "double"}) {
        for (int k = 0;; ++k) {
          const ToolRun run =
              tool({"simulate", file.path().string(), "--style", style, "--chart", std::to_string(k), "--autoplay"});
          if (run.status == 2) break;  // no more charts of this style
          ++charts;
          EXPECT_EQ(run.status, 0) << run.err;
          const std::string which =
              file.path().filename().string() + " " + style + " " + std::to_string(k) + ": " + run.out;
          EXPECT_LE(number_after(run.out, "miss") * 500, number_after(run.out, "perfect")) << which;
          EXPECT_EQ(number_after(run.out, "bad"), 0) << which;
          // A mine costs 30 life; what Misses and the fill leave is below that.
          const double fill = 50 + 0.5 * number_after(run.out, "perfect") + 0.2 * number_after(run.out, "great") +
                              0.1 * number_after(run.out, "good") - 5 * number_after(run.out, "miss");
          EXPECT_GT(number_after(run.out, "life"), std::min(100.0, fill) - 30) << which;
          if (run.out.find("\"grade\":\"SD\"") != std::string::npos) ++all_perfect;
        }
      }
    }
  }
  EXPECT_GT(charts, 0);
  EXPECT_GT(all_perfect * 2, charts) << all_perfect << " of " << charts << " charts all Perfect";
}

// The bot's promise on lanes whose notes lie at least three frames apart (at 150 BPM one
// frame is 8 cr; rows of a 32-row measure lie 24 cr apart).
TEST(Autoplay, KeepsItsPromiseBesideHoldsAndMines) {
  play_testing::PlayFixture f;
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> measures;
    int perfect, great, miss;
  } cases[] = {
      // A hold on lane 2 starts on a row with a tap on lane 1; lane 2 has a tap right after
      // the hold. Pressed before the row's tap was due, the hold's press went on to that
      // tap and took it twelve frames early, a Good.
      {"hold beside a tap",
       {play_testing::rows(4, {}), play_testing::rows(32, {{17, "12000"}, {20, "03000"}, {21, "01000"}})},
       5,
       0,
       0},
      // A mine in the next block twelve frames after a tap: every block judges a press, so
      // waiting for the mine to pass lost the tap. Taken early, it is a Great.
      {"mine in the next block",
       {play_testing::rows(4, {}), play_testing::rows(32, {{28, "10000"}}), play_testing::rows(8, {{0, "M0000"}})},
       0,
       1,
       0},
      // Eighteen frames apart there is room for a Perfect, two frames early.
      {"mine further on",
       {play_testing::rows(4, {}), play_testing::rows(32, {{26, "10000"}}), play_testing::rows(8, {{0, "M0000"}})},
       1,
       0,
       0},
      // A mine after the tap in the tap's own block is no danger: the press ends on the tap.
      {"mine in the same block",
       {play_testing::rows(4, {}), play_testing::rows(8, {{3, "10000"}, {4, "M0000"}})},
       1,
       0,
       0},
  };
  for (const auto& c : cases) {
    const std::string path = (f.root / "bot.ssc").string();
    std::ofstream(path, std::ios::binary) << play_testing::make_ssc(c.measures);
    const ToolRun run = tool({"simulate", path, "--style", "single", "--chart", "0", "--autoplay"});
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(number_after(run.out, "perfect"), c.perfect) << c.what << ": " << run.out;
    EXPECT_EQ(number_after(run.out, "great"), c.great) << c.what << ": " << run.out;
    EXPECT_EQ(number_after(run.out, "good") + number_after(run.out, "bad"), 0) << c.what << ": " << run.out;
    EXPECT_EQ(number_after(run.out, "miss"), c.miss) << c.what << ": " << run.out;
    EXPECT_GT(number_after(run.out, "life"), 45) << c.what << ": no mine is hit (it costs 30)";
  }
}

}  // namespace

namespace {

using play_testing::make_ssc;
using play_testing::rows;

TEST(ChartTool, BlocksAndSimulateFollowTheirContract) {
  play_testing::PlayFixture f;
  const std::string path = (f.root / "tool.ssc").string();
  std::ofstream(path, std::ios::binary) << make_ssc({rows(4, {{0, "20000"}, {2, "30000"}}), rows(8, {{1, "01000"}})},
                                                    "#FAKES:6=0.5;\r\n");
  const ToolRun blocks = tool({"blocks", path, "--style", "single", "--chart", "0"});
  ASSERT_EQ(blocks.status, 0) << blocks.err;
  EXPECT_NE(blocks.out.find("\"rows\":[\"20000\",\"-0000\",\"30000\",\"00000\"]"), std::string::npos) << blocks.out;
  // Beats 6 to 6.5 are fake: the rows there are marked.
  EXPECT_NE(blocks.out.find("[\"00000\",\"01000\",\"00000\",\"00000\",\"00000*\",\"00000*\",\"00000\",\"00000\"]"),
            std::string::npos)
      << blocks.out;
  EXPECT_NE(
      blocks.out.find("\"holds\":[{\"appareance\":\"normal\",\"fake\":0,\"j\":0,\"pos_fin\":384.0,\"pos_ini\":0.0"),
      std::string::npos)
      << blocks.out;

  const ToolRun trace =
      tool({"simulate", path, "--style", "single", "--chart", "0", "--frames", "3", "--trace", "--fps", "30"});
  ASSERT_EQ(trace.status, 0) << trace.err;
  EXPECT_EQ(trace.out.substr(0, trace.out.find('\n')), "1 16 150 1.0546875 16");
  EXPECT_NE(trace.out.find("\"frames\":3,"), std::string::npos) << trace.out;

  for (const std::vector<std::string>& bad : {std::vector<std::string>{"simulate", path, "--style", "single"},
                                              {"simulate", path, "--style", "single", "--chart", "0", "--fps", "x"},
                                              {"blocks", path, "--style", "single", "--chart", "7"}}) {
    const ToolRun run = tool(bad);
    EXPECT_EQ(run.status, 2) << bad.back();
    EXPECT_EQ(run.err.rfind("pellomira-chart: ", 0), 0u) << run.err;
  }
}

using play_testing::rows;

struct CommandFixture : play_testing::PlayFixture {
  std::string write_chart(const std::string& text) {
    const std::string path = (root / "song.ssc").string();
    std::ofstream(path, std::ios::binary) << text;
    std::ofstream(root / "song.ogg", std::ios::binary) << "the recording device decodes nothing";
    return path;
  }
  // Frames until the engine quits or shows the screen; false after `limit` frames.
  bool run_until(const std::string& screen_name, int limit) {
    for (int i = 0; i < limit && !engine.quitting(); ++i) {
      frame();
      if (engine.has_screen_shown() && engine.screen().name() == screen_name) return true;
    }
    return engine.quitting() && screen_name.empty();
  }
};

TEST(PlayCommand, GoesFromTheLoadingScreenThroughPlayToTheResultsAndEnds) {
  CommandFixture f;
  const std::string path = f.write_chart(make_ssc({rows(4, {}), rows(4, {{0, "10000"}, {2, "00100"}}), rows(4, {})}));
  play::PlayCommand command{path, 1, 0, true, {}};
  ASSERT_EQ(play::start_play_command(f.game, command).reason(), "");
  ASSERT_TRUE(f.run_until("play", 400));  // five seconds of loading
  const auto& calls = f.device.calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "music_prepare " + f.game.song_table.songs[0].music), calls.end());
  f.frames(180);
  f.device.music_playing = false;  // the song is over
  ASSERT_TRUE(f.run_until("results", 200));
  EXPECT_EQ(f.p.counters.perfect, 2);
  // A tap released in the top-left corner leaves once the countdown has stepped (1.2 s).
  f.frames(80);
  f.host.touch_down(1, 40, 40);
  f.frame();
  f.host.touch_up(1, 40, 40);
  ASSERT_TRUE(f.run_until("", 3));
  EXPECT_EQ(f.engine.exit_status(), 0);
  // The bot played: its score is no best of the player's.
  const std::string digest = f.game.song_table.songs[0].digest;
  EXPECT_FALSE(engine::IniFile::load(f.settings_path()).key_exists("local_score", digest));
}

// The results offer the play's replay: it plays the same frames to the same counts, on a
// display of any rate, with "REPLAY" on the screen, and keeps no replay of its own.
TEST(PlayCommand, WatchReplayOnTheResultsPlaysThePlayAgain) {
  CommandFixture f;
  const std::string path =
      f.write_chart(make_ssc({rows(4, {}), rows(8, {{0, "10000"}, {3, "00100"}, {6, "01010"}}), rows(4, {})}));
  ASSERT_EQ(play::start_play_command(f.game, play::PlayCommand{path, 1, 0, false, {}}).reason(), "");
  ASSERT_TRUE(f.run_until("play", 400));
  for (int frame = 0; frame < 180; frame += 7) {  // a player who steps on the centre now and then
    f.press(3);
    f.frames(7);
  }
  f.device.music_playing = false;
  ASSERT_TRUE(f.run_until("results", 200));
  const rules::Counters played = f.p.counters;
  const std::size_t frames = f.p.recording.frames.size();
  ASSERT_GT(frames, 180u);
  EXPECT_GT(played.miss, 0);
  EXPECT_GT(played.perfect + played.great + played.good + played.bad, 0);
  f.frames(80);
  f.host.tap_key(engine::Key{'W'});
  f.host.set_frame_seconds(1.0 / 24);  // a slower display: the replay's own frames still rule
  ASSERT_TRUE(f.run_until("play", 400));
  EXPECT_TRUE(f.engine.screen().exists<play::PlayModeBadge>());
  ASSERT_TRUE(f.run_until("results", 400)) << "the replay ends where the play ended";
  EXPECT_TRUE(f.p.counters == played);
  EXPECT_EQ(f.p.recording.frames.size(), frames) << "the replay keeps the play's own recording";
}

TEST(PlayCommand, AChartWithoutTempoEndsWithItsReason) {
  CommandFixture f;
  std::string text = make_ssc({rows(4, {{0, "10000"}})});
  text.replace(text.find("#BPMS:"), 6, "#XBPMS:");
  play::PlayCommand command{f.write_chart(text), 1, 0, false, {}};
  ASSERT_EQ(play::start_play_command(f.game, command).reason(), "");
  ASSERT_TRUE(f.run_until("", 400));
  EXPECT_EQ(f.engine.exit_status(), 3);
  command.chart = 4;
  EXPECT_NE(play::start_play_command(f.game, command).reason().find("no pump-single chart 4: the file has 1 (0)"),
            std::string::npos);
}

TEST(ChartLoading, EnterGoesOnOnceTheMusicIsDecodedInsteadOfWaitingFiveSeconds) {
  CommandFixture f;
  const std::string path = f.write_chart(make_ssc({rows(4, {}), rows(4, {{0, "10000"}}), rows(4, {})}));
  ASSERT_EQ(play::start_play_command(f.game, {path, 1, 0, false, {}}).reason(), "");
  f.device.music_duration = 0;  // still decoding
  ASSERT_TRUE(f.run_until("chart_loading", 5));
  f.frames(10);
  f.host.tap_key(engine::keys::enter);
  f.frames(2);
  EXPECT_EQ(f.engine.screen().name(), "chart_loading") << "the music is not ready";
  f.device.music_duration = 120000;
  f.host.tap_key(engine::keys::enter);
  ASSERT_TRUE(f.run_until("play", 5));
  EXPECT_LT(f.engine.frame_number(), 60) << "not the five seconds";
  EXPECT_EQ(f.p.song_ended, false);
}

TEST(ChartLoading, MusicThatCannotBePlayedIsRefusedWithItsReasonAndGoesBack) {
  struct Case {
    const char* name;
    const char* music;    // the chart's MUSIC
    bool write_music;     // song.ogg is written beside the chart
    const char* failure;  // what the decoder says of it
    const char* message;  // in what the player is told, after the music's path
  };
  const Case cases[] = {
      {"missing", "song.ogg", false, "", "is missing, so this song cannot be played."},
      {"a device outside", "../../../../../../../../../../../../dev/zero", false, "", "lies outside "},
      {"undecodable", "song.ogg", true, "Ogg: not a Vorbis stream",
       "cannot be played (Ogg: not a Vorbis stream), so this song cannot be played."},
  };
  for (const Case& c : cases) {
    for (const bool command_mode : {true, false}) {
      CommandFixture f;
      const std::string folder = (f.root / "sd" / "Pellomira" / "channels" / "A" / "song").string();
      std::filesystem::create_directories(folder);
      std::string text = make_ssc({rows(4, {{0, "10000"}})});
      text.replace(text.find("song.ogg"), 8, c.music);
      std::ofstream(folder + "/song.ssc", std::ios::binary) << text;
      if (c.write_music) std::ofstream(folder + "/song.ogg", std::ios::binary) << "not music";
      f.device.music_failure = c.failure;
      ASSERT_EQ(play::start_play_command(f.game, {folder + "/song.ssc", 1, 0, false, {}}).reason(), "");
      f.p.run.command_mode = command_mode;
      testing::internal::CaptureStderr();
      const bool ended = command_mode ? f.run_until("", 400) : f.run_until("loading_screen", 400);
      const std::string err = testing::internal::GetCapturedStderr();
      ASSERT_TRUE(ended) << c.name;
      const std::string told = "The music file " + folder + "/" + c.music + " " + c.message;
      EXPECT_NE(err.find(told), std::string::npos) << c.name << "\n" << err;
      if (command_mode) {
        EXPECT_EQ(f.engine.exit_status(), 3) << c.name;
      } else {
        ASSERT_EQ(f.device.toasts.size(), 1u) << c.name;
        EXPECT_NE(f.device.toasts[0].find(told), std::string::npos) << f.device.toasts[0];
      }
      if (!c.write_music) {
        for (const std::string& call : f.device.calls)
          EXPECT_NE(call.rfind("music_prepare", 0), 0u) << c.name << ": nothing is opened";
      }
    }
  }
}

TEST(PlayCommand, QuittingPastHalfTheSongShowsTheResultsAndEarlierGoesBack) {
  for (const double position : {60000.0, 40000.0}) {
    CommandFixture f;
    f.engine.register_screen("loading_screen", 960, 540, [](engine::Screen&) {});
    f.load(make_ssc({rows(4, {}), rows(4, {{0, "10000"}}), rows(4, {})}));
    f.p.run.command_mode = false;
    f.frames(5);
    f.device.music_duration = 100000;
    f.device.music_position = position;
    f.host.tap_key(engine::keys::back);
    f.frame();
    EXPECT_EQ(f.engine.toast_history().size() + f.device.toasts.size(), 1u);
    f.frames(10);
    f.host.tap_key(engine::keys::back);
    f.frames(2);
    EXPECT_EQ(f.engine.screen().name(), position > 50000 ? "results" : "loading_screen");
  }
}

}  // namespace

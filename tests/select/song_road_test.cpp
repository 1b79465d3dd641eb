// The road of a song in the real game program, driven by timed keys with the bot playing:
// title, main menu, the channel, a song in single play, its results, back on the wheel of
// the same song, the next song, its results, and back on the wheel again.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/files.hpp"
#include "engine/core/md5.hpp"
#include "support/game_run.hpp"

namespace {

std::vector<std::string> selection_lines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("selection: the wheel", 0) == 0 || line.rfind("selection: starting", 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(SongRoad, TwoSongsFromTheTitleThroughTheWheelAndBack) {
  testing_support::GameRun run;
  ASSERT_TRUE(run.install_original_tunes(PELLOMIRA_BUILT_CONTENT));
  run.write_settings("[settings]\nfirst_time=1\n");
  // Play opens the song selection; Enter opens the channel, S chooses single play and two
  // more start the song. The second song is the next one on the wheel (C).
  const auto result = run.run(PELLOMIRA_GAME_PROGRAM, R"(200 key down Return
202 key up Return
450 key down Return
452 key up Return
700 key down Return
702 key up Return
760 key down S
762 key up S
800 key down S
802 key up S
830 key down S
832 key up S
# the first song and its results end near frame 8500; the music's decoding, which the
# frames do not wait for, moves that by a few hundred frames
13500 key down C
13502 key up C
13560 key down S
13562 key up S
13600 key down S
13602 key up S
13630 key down S
13632 key up S
)",
                              {"--autoplay", "--server", "http://127.0.0.1:9", "--frames", "45000"});
  ASSERT_EQ(result.exit_status, 0) << result.log;
  const std::vector<std::string> one_song = {"song_selection", "chart_loading", "scroll_alignment",
                                             "play",           "results",       "loading_screen"};
  std::vector<std::string> expected = {"startup", "title_screen", "loading_screen", "main_menu", "loading_screen"};
  for (int song = 0; song < 2; ++song) expected.insert(expected.end(), one_song.begin(), one_song.end());
  expected.push_back("song_selection");
  // The selection has no time limit at home: nothing more starts before the run ends.
  EXPECT_EQ(result.screens(), expected) << result.log;
  EXPECT_EQ(selection_lines(result.log),
            (std::vector<std::string>{
                "selection: the wheel opens on Hexa Sunrise", "selection: starting Hexa Sunrise, single chart 0",
                "selection: the wheel opens on Hexa Sunrise", "selection: starting Copper Lanterns, single chart 0",
                "selection: the wheel opens on Copper Lanterns"}))
      << result.log;
}

// Typing part of a title on the wheel finds the song; Enter keeps what was found and the
// centre panel then plays it.
TEST(SongRoad, TypingPartOfATitleFindsTheSongAndPlaysIt) {
  testing_support::GameRun run;
  ASSERT_TRUE(run.install_original_tunes(PELLOMIRA_BUILT_CONTENT));
  run.write_settings("[settings]\nfirst_time=1\n");
  const auto result = run.run(PELLOMIRA_GAME_PROGRAM, R"(200 key down Return
202 key up Return
450 key down Return
452 key up Return
700 key down Return
702 key up Return
760 type lant
770 type ERN
780 key down Return
782 key up Return
800 key down S
802 key up S
840 key down S
842 key up S
870 key down S
872 key up S
)",
                              {"--autoplay", "--server", "http://127.0.0.1:9", "--frames", "2500"});
  ASSERT_EQ(result.exit_status, 0) << result.log;
  std::vector<std::string> shown = result.screens();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "play"), shown.end()) << result.log;
  std::vector<std::string> lines = selection_lines(result.log);
  ASSERT_GE(lines.size(), 2u) << result.log;
  EXPECT_EQ(lines[0], "selection: the wheel opens on Hexa Sunrise");
  EXPECT_EQ(lines[1], "selection: starting Copper Lanterns, single chart 0") << result.log;
}

// P in the level choice opens the chart in practice; five up-left releases on the strip
// take the rate to 75 %, the centre panel takes the hardest section, the bot plays it three
// times, and three Escapes (pause, the strip, out) lead back to the level choice. Nothing
// of it is kept: no play of the song, no best, no replay, nothing submitted.
TEST(SongRoad, PracticeFromTheLevelChoiceLoopsAndKeepsNothing) {
  testing_support::GameRun run;
  ASSERT_TRUE(run.install_original_tunes(PELLOMIRA_BUILT_CONTENT));
  run.write_settings("[settings]\nfirst_time=1\n");
  std::string script = "200 key down Return\n202 key up Return\n450 key down Return\n452 key up Return\n"
                       "700 key down Return\n702 key up Return\n760 key down S\n762 key up S\n"
                       "800 key down P\n802 key up P\n";
  for (int f = 1200; f < 1250; f += 10)
    script += std::to_string(f) + " key down Q\n" + std::to_string(f + 2) + " key up Q\n";
  script += "1300 key down S\n1302 key up S\n";
  for (int f = 5400; f <= 5440; f += 20)
    script += std::to_string(f) + " key down Escape\n" + std::to_string(f + 2) + " key up Escape\n";
  const auto result =
      run.run(PELLOMIRA_GAME_PROGRAM, script, {"--autoplay", "--server", "http://127.0.0.1:9", "--frames", "5900"});
  ASSERT_EQ(result.exit_status, 0) << result.log;
  const std::vector<std::string> shown = result.screens();
  const std::vector<std::string> practice_and_back = {"song_selection", "chart_loading", "scroll_alignment",
                                                      "play",           "loading_screen", "song_selection"};
  ASSERT_GE(shown.size(), practice_and_back.size());
  EXPECT_TRUE(std::equal(practice_and_back.begin(), practice_and_back.end(), shown.end() - 6)) << result.log;
  EXPECT_NE(result.log.find("selection: starting practice of Hexa Sunrise, single chart 0"), std::string::npos);
  EXPECT_NE(result.log.find("practice: Measures 14-17 at 75 %"), std::string::npos) << result.log;
  EXPECT_NE(result.log.find("selection: back on the level choice, single chart 0"), std::string::npos) << result.log;

  std::vector<std::string> passes;
  std::istringstream in(result.log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("practice: pass ", 0) == 0) passes.push_back(line.substr(line.find(" perfect")));
  }
  ASSERT_EQ(passes.size(), 3u) << result.log;
  EXPECT_EQ(passes[1], passes[0]);
  EXPECT_EQ(passes[2], passes[0]);
  EXPECT_EQ(passes[0].find("perfect 0 "), std::string::npos) << passes[0];

  // Nothing kept, nothing sent.
  for (const char* kept : {"record submission", "replays: kept", "results:", "profile"})
    EXPECT_EQ(result.log.find(kept), std::string::npos) << kept << "\n" << result.log;
  const std::string digest = engine::md5_file(run.tunes_folder() + "/PM001/Hexa Sunrise.ssc").value_or("?");
  const std::string settings = engine::read_file(run.settings_file().string()).value_or("");
  EXPECT_EQ(settings.find(digest), std::string::npos) << settings;
  std::error_code none;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(run.storage() / "Pellomira" / "replays", none))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

}  // namespace

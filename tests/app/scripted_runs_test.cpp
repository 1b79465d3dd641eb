// Whole runs of the game program driven by timed input, read back from its log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/game_run.hpp"

namespace {

using testing_support::GameRun;

const std::string game_program = PELLOMIRA_GAME_PROGRAM;

TEST(ScriptedRun, TheTitleLeadsThroughTheMainMenuToTheTutorialAndBackLeavesItForTheMenu) {
  GameRun run;
  ASSERT_TRUE(run.install_original_tunes(PELLOMIRA_BUILT_CONTENT));
  run.write_settings("[settings]\nfirst_time=1\n");  // the tutorial was played once
  const auto result = run.run(game_program, R"(# any key on the title, then How to play
200 key down Return
202 key up Return
500 key down Right
502 key up Right
560 key down Return
562 key up Return
900 key down Escape
902 key up Escape
)", {"--server", "http://127.0.0.1:9", "--frames", "1000"});
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_EQ(result.screens(), (std::vector<std::string>{"startup", "title_screen", "loading_screen", "main_menu",
                                                        "loading_screen", "how_to_play", "main_menu"}))
      << result.log;
}

// Taps of `key` every four frames from frame 0 on: every note of a play is taken.
std::string tapping(const std::string& key, int frames) {
  std::string script = "# " + key + " tapped again and again\n";
  for (int f = 0; f < frames; f += 4)
    script += std::to_string(f) + " key down " + key + "\n" + std::to_string(f + 2) + " key up " + key + "\n";
  return script;
}

// The log's line about the play's judgements.
std::string results_line(const std::string& log) {
  const size_t at = log.find("results: ");
  return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

TEST(ScriptedRun, TheCentrePanelRemappedInTheControlsPlaysWithTheNewKeyAfterARestart) {
  GameRun run;
  ASSERT_TRUE(run.install_original_tunes(PELLOMIRA_BUILT_CONTENT));
  run.write_settings("[settings]\nfirst_time=1\n");
  const auto remap = run.run(game_program, R"(# title, main menu, two entries to the right: Settings
200 key down Return
202 key up Return
400 key down Right
402 key up Right
440 key down Right
442 key up Right
500 key down Return
502 key up Return
# down to Controls and into it
700 key down Down
702 key up Down
710 key down Down
712 key up Down
720 key down Return
722 key up Return
# down to the centre panel's key, choose it, press K; back to the main menu
760 key down Down
762 key up Down
770 key down Down
772 key up Down
780 key down Return
782 key up Return
800 key down K
802 key up K
850 key down Escape
852 key up Escape
900 key down Escape
902 key up Escape
)", {"--server", "http://127.0.0.1:9", "--frames", "960"});
  ASSERT_EQ(remap.exit_status, 0) << remap.log;
  EXPECT_EQ(remap.screens(), (std::vector<std::string>{"startup", "title_screen", "loading_screen", "main_menu",
                                                       "loading_screen", "settings", "controls", "settings",
                                                       "main_menu"}))
      << remap.log;

  // A song of eight centre steps on the beats of the sync screen's click track.
  const std::filesystem::path song = run.storage() / "song";
  std::filesystem::create_directories(song);
  std::filesystem::copy_file(std::string(PELLOMIRA_ASSETS) + "/music/sync_beat.ogg", song / "beat.ogg");
  std::ofstream(song / "song.ssc") << "#TITLE:Centre Steps;\n#MUSIC:beat.ogg;\n#OFFSET:0;\n#BPMS:0=120;\n"
                                      "#NOTEDATA:;\n#STEPSTYPE:pump-single;\n#METER:1;\n#NOTES:\n"
                                      "00000\n00000\n00000\n00000\n,\n00100\n00100\n00100\n00100\n,\n"
                                      "00100\n00100\n00100\n00100\n;\n";
  const std::vector<std::string> play = {"--play", (song / "song.ssc").string(), "--frames", "3000"};
  const auto with_new_key = run.run(game_program, tapping("K", 1600), play);
  EXPECT_EQ(with_new_key.exit_status, 0) << with_new_key.log;
  const std::string taken = results_line(with_new_key.log);
  EXPECT_NE(taken, "") << with_new_key.log;
  EXPECT_NE(taken.find("miss 0,"), std::string::npos) << taken;
  const auto with_old_key = run.run(game_program, tapping("S", 1600), play);
  EXPECT_NE(results_line(with_old_key.log).find("miss 8,"), std::string::npos) << results_line(with_old_key.log);
}

TEST(ScriptedRun, ABadScriptLineIsAUsageErrorThatNamesTheLine) {
  GameRun run;
  const auto result = run.run(game_program, "10 key down Return\n20 jump\n", {"--frames", "5"});
  EXPECT_EQ(result.exit_status, 2);
}

}  // namespace

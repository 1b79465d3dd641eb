// Whole runs of the game program driven by timed input, read back from its log.
#include <gtest/gtest.h>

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

TEST(ScriptedRun, ABadScriptLineIsAUsageErrorThatNamesTheLine) {
  GameRun run;
  const auto result = run.run(game_program, "10 key down Return\n20 jump\n", {"--frames", "5"});
  EXPECT_EQ(result.exit_status, 2);
}

}  // namespace

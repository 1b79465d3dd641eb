// The real game program driven by --input against the real server: register, log in, the
// ranking, a change of account, logout and a new login; then a bot's play of a song,
// which credits and submits nothing. The server's database is read afterwards.
#include <gtest/gtest.h>

#include <sstream>

#include "online_fixture.hpp"
#include "support/game_run.hpp"

namespace {

// "F key NAME" presses and lets go two frames later; "F text WORDS" answers a dialog.
std::string script(const std::vector<std::pair<int, std::string>>& steps) {
  std::ostringstream out;
  for (const auto& [frame, step] : steps) {
    if (step.rfind("key ", 0) == 0) {
      out << frame << " key down " << step.substr(4) << "\n" << frame + 2 << " key up " << step.substr(4) << "\n";
    } else {
      out << frame << " " << step << "\n";
    }
  }
  return out.str();
}

TEST(ScriptedRun, RegisterRankChangeLogOutAndLogInThenTheBotPlaysWithoutCredit) {
  online_testing::ServerFiles files;
  auto server = files.start();
  testing_support::GameRun run;
  ASSERT_TRUE(run.install_original_tunes(PELLOMIRA_BUILT_CONTENT));
  run.write_settings("[settings]\nfirst_time=1\n");
  run.fast = false;  // the server answers in real time
  const std::vector<std::string> server_option = {"--server", "http://127.0.0.1:" + std::to_string(server->port())};

  std::vector<std::string> args = server_option;
  args.insert(args.end(), {"--frames", "3400"});
  const auto result = run.run(PELLOMIRA_GAME_PROGRAM,
                              script({
                                  {200, "key Return"},  // title
                                  {420, "key Return"},  // the news, once per run
                                  {450, "key Left"},
                                  {500, "key Left"},
                                  {560, "key Return"},  // the menu's Profile: the login screen
                                  {760, "key Down"},
                                  {780, "key Down"},
                                  {800, "key Down"},
                                  {830, "key Return"},  // to the registration
                                  {880, "key Return"},
                                  {890, "text Ana"},
                                  {910, "key Tab"},
                                  {920, "key Return"},
                                  {930, "text Lopez"},
                                  {950, "key Tab"},
                                  {960, "key Return"},
                                  {970, "text dance star"},
                                  {990, "key Tab"},
                                  {1000, "key Return"},
                                  {1010, "text ana@example.org"},
                                  {1030, "key Tab"},
                                  {1040, "key Return"},
                                  {1050, "text step secret"},
                                  {1070, "key Tab"},
                                  {1080, "key Right"},  // the country
                                  {1100, "key Tab"},
                                  {1110, "key Return"},  // sign up, then the login by itself
                                  {1500, "key Escape"},
                                  {1600, "key Right"},
                                  {1660, "key Return"},  // the ranking
                                  {1900, "key F5"},
                                  {2000, "key Escape"},
                                  {2100, "key Left"},
                                  {2160, "key Return"},  // the profile
                                  {2400, "key Return"},
                                  {2460, "key Return"},
                                  {2470, "text new star"},  // a new user id
                                  {2490, "key Tab"},
                                  {2500, "key Tab"},
                                  {2510, "key Tab"},
                                  {2520, "key Tab"},
                                  {2540, "key Return"},
                                  {2800, "key Right"},
                                  {2820, "key Return"},
                                  {2830, "answer yes"},  // logout
                                  {2900, "key Return"},
                                  {2910, "text new_star"},
                                  {2930, "key Down"},
                                  {2940, "key Return"},
                                  {2950, "text step secret"},
                                  {2970, "key Down"},
                                  {2980, "key Return"},  // logged in again, kept
                              }),
                              args);
  EXPECT_EQ(result.exit_status, 0) << result.log;
  const std::vector<std::string> expected = {
      "startup",        "title_screen", "loading_screen", "main_menu",      "loading_screen", "login",   "register",
      "login",          "profile",      "main_menu",      "loading_screen", "ranking",        "ranking", "main_menu",
      "loading_screen", "profile",      "change_info",    "profile",        "login",          "profile"};
  EXPECT_EQ(result.screens(), expected) << result.log;
  EXPECT_NE(result.log.find("dialog: Season two starts on Friday!"), std::string::npos);
  EXPECT_EQ(result.log.find("step secret"), std::string::npos) << "the password never reaches the log";
  auto players = files.sql("SELECT player, country, credit FROM players");
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(*players[0][0], "NEW_STAR");
  EXPECT_EQ(*players[0][1], "1");

  // The kept login plays a song with the bot: results, but no credit and no record.
  std::string song;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(run.tunes_folder())) {
    if (entry.path().extension() == ".ssc") song = entry.path().string();
  }
  ASSERT_FALSE(song.empty());
  run.fast = true;
  args = server_option;
  args.insert(args.end(), {"--play", song, "--autoplay"});
  const auto play = run.run(PELLOMIRA_GAME_PROGRAM, "", args);
  EXPECT_EQ(play.exit_status, 0) << play.log;
  EXPECT_NE(play.log.find("screen: results"), std::string::npos) << play.log;
  EXPECT_EQ(*files.sql("SELECT credit FROM players")[0][0], "0");
  EXPECT_TRUE(files.sql("SELECT song_md5 FROM records").empty());
}

}  // namespace

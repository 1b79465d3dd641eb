// The real game program driven by --input against the real server: register, log in, the
// ranking, a change of account, logout and a new login; then two plays of the player's
// own, each judged again and stored by the server with its replay; the chart's board,
// whose best score is watched from the server's replay; the profile and a logout; and a
// bot's play, which credits and submits nothing. Every request crosses a recording proxy
// on its way, so that the test reads each request line, header and body as it was sent.
#include <gtest/gtest.h>

#include <httplib.h>

#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "online_fixture.hpp"
#include "support/game_run.hpp"

namespace {

// Passes every request on to the server and its reply back, keeping what was sent: the
// request line with its query, the Authorization header and the body.
class RecordingProxy {
 public:
  struct Sent {
    std::string line, authorization, body;
  };
  explicit RecordingProxy(int server_port) : server_port_(server_port) {
    const auto pass_on = [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        sent_.push_back({request.method + " " + request.target, request.get_header_value("Authorization"), request.body});
      }
      httplib::Client server("127.0.0.1", server_port_);
      server.set_read_timeout(20, 0);
      httplib::Headers headers;
      for (const char* name : {"Authorization", "User-Agent"}) {
        if (request.has_header(name)) headers.emplace(name, request.get_header_value(name));
      }
      const httplib::Result reply =
          request.method == "POST"
              ? server.Post(request.target.c_str(), headers, request.body, request.get_header_value("Content-Type").c_str())
              : server.Get(request.target.c_str(), headers);
      if (!reply) {
        response.status = 502;
        return;
      }
      response.status = reply->status;
      response.set_content(reply->body, reply->get_header_value("Content-Type").c_str());
    };
    proxy_.Get(".*", pass_on);
    proxy_.Post(".*", pass_on);
    port_ = proxy_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { proxy_.listen_after_bind(); });
    while (!proxy_.is_running()) std::this_thread::yield();
  }
  ~RecordingProxy() {
    proxy_.stop();
    thread_.join();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Sent> sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  int server_port_;
  httplib::Server proxy_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Sent> sent_;
};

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

// The results line of a play in the game's log: its counts, combo, score and grade.
std::string results_line(const std::string& log) {
  const size_t at = log.rfind("results: perfect");
  return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

// Steps on the centre and the corner panels in turn, a press every half second: some land
// on notes, most do not, as a beginner's would.
std::string beginners_steps(int frames) {
  const char* keys[] = {"S", "Z", "C", "Q", "E"};
  std::ostringstream out;
  for (int frame = 60, k = 0; frame < frames; frame += 30, ++k)
    out << frame << " key down " << keys[k % 5] << "\n" << frame + 3 << " key up " << keys[k % 5] << "\n";
  return out.str();
}

TEST(ScriptedRun, RegisterRankChangeLogOutLogInTwoPlaysTheBoardAndLogOutThenTheBotPlaysWithoutCredit) {
  online_testing::ServerFiles files;
  auto server = files.start();
  RecordingProxy proxy(server->port());
  testing_support::GameRun run;
  ASSERT_TRUE(run.install_original_tunes(PELLOMIRA_BUILT_CONTENT));
  run.write_settings("[settings]\nfirst_time=1\n");
  run.fast = false;  // the server answers in real time
  const std::vector<std::string> server_option = {"--server", proxy.address()};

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
                                  {2550, "text step secret"},  // the current password proves the change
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

  // The kept login plays a song twice, stepping as a beginner: each play's replay is judged
  // again by the server, which asks for the song file the first time, stores the play with
  // its replay and credits the profile it answers.
  // The song the wheel opens on, and its first single chart, as the level choice shows it.
  const std::string song = run.tunes_folder() + "/PM001/Hexa Sunrise.ssc";
  ASSERT_TRUE(std::filesystem::exists(song));
  run.fast = true;  // a headless run takes every reply on the frame after its request
  {
    // A beginner's play would break the stage, which ranks nowhere: the stages do not break.
    engine::IniFile settings = engine::IniFile::load(run.settings_file().string());
    settings.write_real("settings", "breakstage", 0);
    ASSERT_TRUE(settings.save());
  }
  std::vector<std::string> results;
  for (int play = 1; play <= 2; ++play) {
    args = server_option;
    args.insert(args.end(), {"--play", song});
    const auto played = run.run(PELLOMIRA_GAME_PROGRAM, beginners_steps(play * 9000), args);
    EXPECT_EQ(played.exit_status, 0) << played.log;
    EXPECT_NE(played.log.find("play submission: stored, rank "), std::string::npos) << played.log;
    EXPECT_EQ(played.log.find("play submission: the server asks for the song file") != std::string::npos, play == 1)
        << played.log;
    results.push_back(results_line(played.log));
    ASSERT_FALSE(results.back().empty()) << played.log;
    EXPECT_EQ(*files.sql("SELECT credit FROM players")[0][0], std::to_string(play));
    // The profile the game keeps is the one the server answered.
    EXPECT_EQ(engine::IniFile::load(run.settings_file().string()).read_real("local_profile", "cred", 0), play);
  }
  // Both stored with their replays; the board's best is the higher score, the earlier
  // play on a tie.
  const auto plays = files.sql("SELECT play_key, replay FROM plays ORDER BY id");
  ASSERT_EQ(plays.size(), 2u);
  for (const auto& stored : plays) EXPECT_TRUE(stored[1]->starts_with("pellomira replay 1\n"));
  const auto best = files.sql("SELECT p.play_key FROM bests b JOIN plays p ON p.id = b.play_id");
  ASSERT_EQ(best.size(), 1u);
  const std::size_t best_play = *best[0][0] == *plays[0][0] ? 0 : 1;
  const std::string& best_replay = *plays[best_play][1];
  const std::size_t frames_at = best_replay.find("\nframes ");
  ASSERT_NE(frames_at, std::string::npos);
  const int replay_frames = std::stoi(best_replay.substr(frames_at + 8));

  // From the title to the song's level choice, its board, and the best score watched from
  // the server's replay, with the same counts as the play; then the profile, as the server
  // counted it, and the logout.
  const int watch = 1150, after = watch + replay_frames;
  args = server_option;
  args.insert(args.end(), {"--frames", std::to_string(after + 2400)});
  const auto watched = run.run(PELLOMIRA_GAME_PROGRAM,
                               script({
                                   {200, "key Return"},  // title
                                   {420, "key Return"},  // the news
                                   {560, "key Return"},  // Play
                                   {900, "key S"},       // the channel
                                   {1000, "key S"},      // single play: the level choice
                                   {1100, "key B"},      // the board
                                   {watch, "key S"},     // watch the best score
                                   {after + 600, "key Return"},  // leave the replay's results
                                   {after + 900, "key Escape"},  // the channels
                                   {after + 1000, "key Escape"},  // the main menu
                                   {after + 1300, "key Left"},
                                   {after + 1350, "key Left"},
                                   {after + 1420, "key Return"},  // the profile
                                   {after + 1800, "key Right"},
                                   {after + 1830, "key Return"},
                                   {after + 1840, "answer yes"},  // logout
                               }),
                               args);
  EXPECT_EQ(watched.exit_status, 0) << watched.log;
  EXPECT_NE(watched.log.find("board: watching the replay of a score of Hexa Sunrise"), std::string::npos)
      << watched.log;
  EXPECT_EQ(results_line(watched.log), results[best_play]) << watched.log;
  const std::vector<std::string> screens = watched.screens();
  ASSERT_GE(screens.size(), 4u) << watched.log;
  EXPECT_EQ(std::vector<std::string>(screens.end() - 4, screens.end()),
            (std::vector<std::string>{"main_menu", "loading_screen", "profile", "login"}))
      << watched.log;
  EXPECT_EQ(engine::IniFile::load(run.settings_file().string()).read_real("settings", "keeplogin", 1), 0);

  // Every request as it crossed the wire: the password only in the bodies of the login, the
  // registration and the change of account data (which it proves), the session only in the
  // Authorization header, neither ever in a request line.
  const std::vector<RecordingProxy::Sent> sent = proxy.sent();
  ASSERT_FALSE(sent.empty());
  std::set<std::string> sessions;
  for (const auto& request : sent) {
    if (request.authorization.starts_with("Bearer ")) sessions.insert(request.authorization.substr(7));
  }
  EXPECT_GE(sessions.size(), 2u) << "a new session after each login and after the password change";
  for (const auto& request : sent) {
    SCOPED_TRACE(request.line);
    EXPECT_EQ(request.line.find("secret"), std::string::npos);
    EXPECT_EQ(request.line.find("pass="), std::string::npos);
    for (const std::string& session : sessions) {
      EXPECT_EQ(request.line.find(session), std::string::npos);
      EXPECT_EQ(request.body.find(session), std::string::npos);
    }
    const bool proves_with_password = request.line.starts_with("POST /pm/players/login.php") ||
                                      request.line.starts_with("POST /pm/players/register_player.php") ||
                                      request.line.starts_with("POST /pm/players/update_info.php");
    if (!proves_with_password) {
      EXPECT_EQ(request.body.find("secret"), std::string::npos) << request.body;
    }
  }

  // The bot's play: results, but no credit and no play stored.
  args = server_option;
  args.insert(args.end(), {"--play", song, "--autoplay"});
  const auto play = run.run(PELLOMIRA_GAME_PROGRAM, "", args);
  EXPECT_EQ(play.exit_status, 0) << play.log;
  EXPECT_NE(play.log.find("screen: results"), std::string::npos) << play.log;
  EXPECT_EQ(*files.sql("SELECT credit FROM players")[0][0], "2");
  EXPECT_EQ(files.sql("SELECT id FROM plays").size(), 2u);
}

}  // namespace

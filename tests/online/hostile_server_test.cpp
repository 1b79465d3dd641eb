// The game against a hostile server, or an attacker in the way of a good one: texts far
// longer than their fields, JSON nested millions deep, redirects to another server; and a
// server on another machine named without https://, which never gets the password.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "online/account_change_screen.hpp"
#include "online/login_screen.hpp"
#include "online/online_client.hpp"
#include "online/ranking_screen.hpp"
#include "online_fixture.hpp"
#include "play/results.hpp"
#include "select/select_fixture.hpp"

namespace {

using namespace std::chrono_literals;

// Answers each path with its reply ("redirect:ADDRESS" redirects there); a path it does not
// know with a 404. It runs in a process of its own, made before the game's threads, so
// that the memory the test measures is the game's alone.
class HostileServer {
 public:
  explicit HostileServer(const std::map<std::string, std::string>& replies, const std::string& host = "127.0.0.1")
      : host_(host) {
    void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    requests_ = new (shared) std::atomic<int>(0);
    int port_pipe[2];
    if (pipe(port_pipe) != 0) throw std::runtime_error("no pipe");
    process_ = fork();
    if (process_ == 0) {
      close(port_pipe[0]);
      serve(replies, port_pipe[1]);
      _exit(0);
    }
    close(port_pipe[1]);
    if (read(port_pipe[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(port_pipe[0]);
  }
  ~HostileServer() {
    kill(process_, SIGKILL);
    waitpid(process_, nullptr, 0);
    munmap(requests_, sizeof(std::atomic<int>));
  }
  std::string address() const { return "http://" + host_ + ":" + std::to_string(port_); }
  int requests() const { return requests_->load(); }

 private:
  void serve(const std::map<std::string, std::string>& replies, int port_pipe) {
    httplib::Server server;
    const auto answer = [&](const httplib::Request& request, httplib::Response& response) {
      ++*requests_;
      const auto found = replies.find(request.path);
      if (found == replies.end()) {
        response.status = 404;
      } else if (found->second.starts_with("401:")) {
        response.status = 401;
        response.set_content(found->second.substr(4), "application/json");
      } else if (found->second.starts_with("redirect:")) {
        // 307: a POST is to be sent on as it is, body and all.
        response.set_redirect(found->second.substr(9), 307);
      } else {
        response.set_content(found->second, "application/json");
      }
    };
    server.Get(".*", answer);
    server.Post(".*", answer);
    const int port = server.bind_to_any_port(host_);
    if (write(port_pipe, &port, sizeof port) != sizeof port) return;
    close(port_pipe);
    server.listen_after_bind();
  }

  std::string host_;
  std::atomic<int>* requests_ = nullptr;  // shared with the server's process
  pid_t process_ = -1;
  int port_ = 0;
};

// The debug log of the test, in a file of its own.
struct TempLog {
  std::filesystem::path folder = testing_support::make_temp_folder("pellomira-log");
  TempLog() { engine::set_log_file((folder / "debug.log").string()); }
  ~TempLog() {
    engine::set_log_file("");
    std::filesystem::remove_all(folder);
  }
  std::string text() const { return engine::read_file((folder / "debug.log").string()).value_or(""); }
};

// The time the calling thread has run, leaving out the time other programs of a busy
// machine took from it.
double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A frame drawn in software takes some 25 ms here. The instrumented build takes longer,
// and keeps what was freed for a while (up to 256 MB) to catch late uses of it.
#if defined(__SANITIZE_ADDRESS__)
constexpr double frame_budget_seconds = 0.150;
constexpr double memory_budget_mb = 400;
#else
constexpr double frame_budget_seconds = 0.050;
constexpr double memory_budget_mb = 50;
#endif

double peak_memory_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The song selection, the ranking and the main menu with the online client, every frame
// drawn as a window would draw it, and the replies arriving when they come.
struct HostileFixture : select_testing::SelectFixture {
  online::OnlineClient client{game};
  double slowest_frame = 0;  // by the frame thread's own clock: a busy machine adds nothing

  HostileFixture() {
    game.online = &client;
    engine.set_draw_every_frame(true);
    engine.set_replies_on_next_frame(false);
    song("A", "Song", {{"pump-single", 3}});
    fill_library();
  }
  // Frames until the condition holds (for `most` at most), then some more to draw what came.
  bool frames_until(const std::function<bool()>& condition, std::chrono::milliseconds most = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + most;
    bool held = false;
    for (int after = 0; after < 30 && std::chrono::steady_clock::now() < deadline;) {
      const double started = thread_seconds();
      engine.run_frame();
      const double took = thread_seconds() - started;
      slowest_frame = std::max(slowest_frame, took);
      held = held || condition();
      if (held) ++after;
      std::this_thread::sleep_for(1ms);
    }
    return held;
  }
};

std::string ranking_of(int rows, std::size_t name_chars) {
  std::string reply = R"({"SIZE":)" + std::to_string(rows);
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    reply += R"(,"PLAYER)" + n + R"(":")" + std::string(name_chars, 'W') + R"(","LEVEL)" + n + R"(":3,"COUNTRY)" + n +
             R"(":1,"SCORE)" + n + R"(":1000)";
  }
  return reply + "}";
}

TEST(HostileServer, HugeTextsAndDeepJsonHoldNoFrameAndNoMemory) {
  const std::string holder(400'000, 'H');
  const std::string news_text = [] {
    std::string text;
    while (text.size() < 400'000) text += "Season two starts on Friday! ";
    return text;
  }();
  const std::string deep = std::string(2'000'000, '[') + std::string(2'000'000, ']');
  struct Case {
    const char* what;
    std::string ranking, record, news;
    bool readable;  // JSON the game can read
  } cases[] = {
      // First, so that every picture and sound is loaded before frames are timed.
      {"a server that behaves", ranking_of(10, 10), R"({"return":1,"score":5000,"player":"ANA"})",
       "[connect]\nconnect=1\n[news]\navailable=1\nnewstext=Season two starts on Friday!\n", true},
      {"one ranking name of 100,000 characters, a news text and a holder of 400 KB", ranking_of(1, 100'000),
       R"({"return":1,"score":5000,"player":")" + holder + R"("})",
       "[connect]\nconnect=1\n[news]\navailable=1\nnewstext=" + news_text + "\n", true},
      {"ten ranking names of 400,000 characters", ranking_of(10, 400'000), R"({"return":1,"score":5000})", "", true},
      {"4 MB of nesting", deep, deep, deep, false},
  };
  // One server for every case, each under a folder of its own: "/0/pm/news_update.ini"...
  std::map<std::string, std::string> replies;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string folder = "/" + std::to_string(i);
    replies[folder + "/pm/ranking/get_ranking.php"] = cases[i].ranking;
    replies[folder + "/pm/ranking/get_record.php"] = cases[i].record;
    replies[folder + "/pm/news_update.ini"] = cases[i].news;
  }
  HostileServer server(replies);
  HostileFixture f;
  double memory_before = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    f.game.paths.server = server.address() + "/" + std::to_string(i);
    f.game.news_shown = false;
    f.slowest_frame = 0;

    f.engine.start(game::screens::ranking);
    auto* ranking = f.engine.screen().find<online::RankingScreen>();
    ASSERT_TRUE(f.frames_until([&] { return ranking->rows() || !ranking->problem().empty(); }));
    ASSERT_EQ(ranking->rows().has_value(), c.readable);
    if (c.readable) {
      for (const online::RankingRow& row : *ranking->rows()) EXPECT_EQ(row.user_id, "WWWWWWWWWW");
    }

    f.open_selection();
    f.open_channel();
    f.key('S');
    ASSERT_TRUE(f.frames_until(
        [&] { return f.wheel()->level_choice().world_record().state != selection::WorldRecord::State::asking; }));
    EXPECT_LE(f.wheel()->level_choice().world_record().holder.size(), game::max_user_id_chars);

    f.engine.start(game::screens::main_menu);
    const bool news_expected = !c.news.empty() && c.readable;
    const bool news_came = f.frames_until([&] { return f.engine.dialogs().open(); }, news_expected ? 20s : 2s);
    EXPECT_EQ(news_came, news_expected);
    if (news_came) {
      EXPECT_LE(f.engine.dialogs().front_caption().size(), online::max_news_bytes);
      EXPECT_TRUE(f.engine.dialogs().front_caption().starts_with("Season two starts on Friday!"));
      f.engine.dialogs().answer({});
    }
    if (memory_before == 0) {
      memory_before = peak_memory_mb();
      continue;
    }
    EXPECT_LT(f.slowest_frame, frame_budget_seconds);
  }
  // A reply is received whole before it is read (4 MB at most); ten long names once took 811 MB.
  EXPECT_LT(peak_memory_mb() - memory_before, memory_budget_mb);
}

// An attacker in the way of an https:// server answers with a redirect to a server of its
// own; here that is another loopback address, which is another server all the same.
TEST(HostileServer, ARedirectToAnotherServerIsNotFollowed) {
  HostileServer collector({{"/pm/players/login.php", R"({"return":1,"email":"ana@example.org"})"}}, "127.0.0.2");
  HostileServer server({{"/pm/players/login.php", "redirect:" + collector.address() + "/pm/players/login.php"}});
  TempLog log;
  online_testing::OnlineFixture f;
  f.use_server(server.address());
  f.game.profile.user_id = "ANA";
  f.game.profile.password = "secret";
  f.open(game::screens::login);
  f.tap(474, 310);
  ASSERT_TRUE(f.run_until([&] {
    const auto* login = f.engine.screen().find<online::LoginScreen>();
    return !login || !login->logging_in();
  }));
  EXPECT_EQ(f.last_toast(), "The server sent the game on to another server, " + collector.address() +
                                "/pm/players/login.php, which it does not follow.");
  EXPECT_FALSE(f.game.profile.logged_in);
  EXPECT_EQ(collector.requests(), 0);
  EXPECT_NE(log.text().find("redirected to another server, " + collector.address()), std::string::npos);
  EXPECT_EQ(log.text().find("secret"), std::string::npos);
}

// The results say why the server did not rank a play, in its own words, in single and
// double play; a play it ranked shows its rank.
TEST(HostileServer, TheResultsShowTheServersAnswerToThePlay) {
  const std::string refusal = "Not ranked: this replay gives 812,000, not 900,000";
  const std::map<std::string, std::string> refusing_replies = {
      {"/pm/ranking/submit_play.php", R"({"return":0,"error":")" + refusal + "\"}"}};
  HostileServer refusing(refusing_replies);
  const std::map<std::string, std::string> ranking_replies = {
      {"/pm/ranking/submit_play.php",
       R"({"return":1,"chart":"ab","rank":4,"world_record":0,"best":1,"profile":{"level":2}})"}};
  HostileServer ranking(ranking_replies);
  const std::map<std::string, std::string> ending_replies = {
      {"/pm/ranking/submit_play.php", R"(401:{"return":0,"error":"Please log in again."})"}};
  HostileServer ending(ending_replies);
  struct Case {
    const HostileServer* server;
    std::string steps_type;
    std::string shown, picture;
    const char* after = game::screens::loading;  // where the results lead
  } cases[] = {{&refusing, "pump-single", refusal, "results_not_ranked_single"},
               {&refusing, "pump-double", refusal, "results_not_ranked_double"},
               {&ranking, "pump-single", "Rank 4 on the chart's board", "results_ranked"},
               {&ending, "pump-single", "Not ranked: Please log in again.",
                "results_login_ended", game::screens::login}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    online_testing::OnlineFixture f;
    f.use_server(c.server->address());
    f.game.profile.user_id = "ANA";
    f.game.profile.logged_in = true;
    f.game.profile.session = "t0ken";
    const bool single = c.steps_type == "pump-single";
    const int panels = single ? 5 : 10;
    const std::string text = play_testing::make_ssc(
        {play_testing::rows(4, {}, panels), play_testing::rows(4, {{0, single ? "10000" : "1000000001"}}, panels)}, "",
        c.steps_type);
    const std::string path = (f.root / "song.ssc").string();
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(play::select_single_song(f.game, path, text, single ? 1 : 2, 0).reason(), "");
    ASSERT_EQ(play::make_play_screen(f.game).reason(), "");
    f.engine.goto_screen("play");
    f.device.music_playing = true;
    f.frames(30);
    f.device.music_playing = false;
    ASSERT_TRUE(f.run_until_screen(game::screens::results, 10));
    const auto* results = f.engine.screen().find<play::Results>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->server_answer(), c.shown);
    if (const char* dir = std::getenv("PELLOMIRA_TEST_SCREENSHOTS")) {
      f.frames(240);
      f.engine.save_screenshot(std::string(dir) + "/" + c.picture + ".png");
    }
    EXPECT_TRUE(f.run_until_screen(c.after, 30)) << "the results led to " << f.engine.screen().name();
    EXPECT_EQ(f.game.profile.logged_in, c.after != game::screens::login);
  }
}

// A server on another machine without https://: nothing that carries the password goes
// there, and the player is told why (the address is never contacted).
TEST(HostileServer, ThePasswordIsNotSentInTheClearToAnotherMachine) {
  TempLog log;
  online_testing::OnlineFixture f;
  f.use_server("http://203.0.113.7:8710");
  const std::string refused = std::string("Your password was not sent: ") + online::plain_http_refusal;
  f.game.profile.user_id = "ANA";
  f.game.profile.password = "secret words";
  f.game.profile.name = "Ana";
  f.game.profile.last_name = "Lopez";
  f.game.profile.email = "ana@example.org";
  struct Case {
    const char* screen;
    double x, y;  // of its button
  } cases[] = {{game::screens::login, 474, 310},
               {game::screens::registration, 480, 381},
               {game::screens::account_change, 479, 439}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    f.device.toasts.clear();
    f.open(c.screen);
    f.engine.dialogs().script({true, "secret words"});  // the account change's current password
    f.tap(c.x, c.y);
    f.frames(1);
    EXPECT_EQ(f.last_toast(), refused);
  }
  EXPECT_FALSE(f.engine.screen().find<online::AccountChangeScreen>()->updating());

  // A kept login: the play with its session is not sent either, and the results come at
  // once and say why it is not ranked.
  f.game.profile.logged_in = true;
  f.game.profile.session = "t0ken";
  f.play_a_short_song();
  EXPECT_TRUE(f.run_until_screen(game::screens::results, 2));
  EXPECT_EQ(f.game.play.records.not_ranked,
            std::string("Not ranked: your play was not sent: ") + online::plain_http_refusal);
  EXPECT_EQ(log.text().find("http: GET"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find("http: POST"), std::string::npos) << log.text();
}

}  // namespace

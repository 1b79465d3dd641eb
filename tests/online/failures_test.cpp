// Every waiting state ends, with a message, when the server is gone or answers garbage:
// the account screens, the ranking, the play's submission and the news.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "online/account_change_screen.hpp"
#include "online/login_screen.hpp"
#include "online/ranking_screen.hpp"
#include "online/registration_screen.hpp"
#include "online_fixture.hpp"
#include "support/free_port.hpp"

namespace {

using online_testing::OnlineFixture;

// A server that answers every request with the same reply, and counts them.
class GarbageServer {
 public:
  GarbageServer(int status, std::string body, std::string type) {
    const auto answer = [=, this](const httplib::Request&, httplib::Response& response) {
      ++requests;
      // Slow enough that the screens are seen waiting.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      response.status = status;
      response.set_content(body, type);
    };
    server_.Get(".*", answer);
    server_.Post(".*", answer);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~GarbageServer() {
    server_.stop();
    thread_.join();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::atomic<int> requests{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

struct Garbage {
  const char* what;
  int status;
  std::string body;
  const char* type;
  const char* message;  // the toast the account screens end with
};

const Garbage garbage[] = {
    {"not JSON", 200, "<html>busy</html>", "text/html", "An error occurred."},
    {"a proxy's 500", 500, "Internal Server Error", "text/plain", "An error occurred."},
    {"a 503 with our server's JSON", 503, R"({"error":"database unavailable"})", "application/json",
     "An error occurred: database unavailable."},
    {"a huge body", 200, std::string(6 << 20, '{'), "application/json", "An error occurred."},
    {"wrong types", 200, R"({"return":[1],"SIZE":"many","score":{},"player":7})", "application/json",
     "An error occurred."},
    {"a status nobody lists", 200, R"({"return":0,"error":"\"pass\" is missing\u0007"})", "application/json",
     "An error occurred: \"pass\" is missing."},
    {"an explanation ending in a letter of two bytes", 200, R"({"return":0,"error":"Serveur fermé"})",
     "application/json", "An error occurred: Serveur fermé."},
};

void log_in_as(OnlineFixture& f) {
  f.game.profile.user_id = "ANA";
  f.game.profile.password = "secret words";
}

// Each screen with a request, and how the test starts it and sees it end.
// `slow`: the server takes a while to answer, so each waiting state can be seen.
void expect_every_screen_ends_its_waiting(OnlineFixture& f, const std::string& message, const std::string& what,
                                          bool slow) {
  SCOPED_TRACE(what);
  // A slow server's replies must stay away for a while, as they would in a window.
  f.engine.set_replies_on_next_frame(!slow);
  log_in_as(f);
  f.open(game::screens::login);
  f.tap(474, 310);
  auto* login = f.engine.screen().find<online::LoginScreen>();
  if (slow) {
    EXPECT_TRUE(login->logging_in());
  }
  EXPECT_TRUE(f.run_until([&] { return !login->logging_in(); }));
  EXPECT_EQ(f.last_toast(), message);

  f.game.profile = {};
  f.open(game::screens::registration);
  f.game.profile.name = "Ana";
  f.game.profile.last_name = "Lopez";
  f.game.profile.email = "ana@example.org";
  log_in_as(f);
  f.tap(480, 381);
  auto* registration = f.engine.screen().find<online::RegistrationScreen>();
  EXPECT_TRUE(f.run_until([&] { return !registration->signing_up(); }));
  EXPECT_EQ(f.last_toast(), message);

  f.device.toasts.clear();
  f.open(game::screens::account_change);
  f.engine.dialogs().script({true, "secret words"});  // the current password
  f.tap(479, 439);
  f.frames(1);
  auto* change = f.engine.screen().find<online::AccountChangeScreen>();
  if (slow) {
    EXPECT_TRUE(change->updating());
    f.host.tap_key(engine::keys::back);
    f.frames(1);
    EXPECT_EQ(f.last_toast(), "Please wait...");
  }
  EXPECT_TRUE(f.run_until([&] { return !change->updating(); }));
  EXPECT_EQ(f.last_toast(), message);

  f.open(game::screens::ranking);
  auto* ranking = f.engine.screen().find<online::RankingScreen>();
  EXPECT_TRUE(f.run_until([&] { return ranking->rows() || !ranking->problem().empty(); }));
  if (ranking->rows()) {
    EXPECT_TRUE(ranking->rows()->empty());
  }

  // A logged-in player's play reaches its results, without a record or a rank, and says so.
  f.game.profile.logged_in = true;
  f.play_a_short_song();
  EXPECT_TRUE(f.run_until_screen(game::screens::results, 12));
  EXPECT_FALSE(f.game.play.records.new_record);
  EXPECT_EQ(f.game.play.records.board_rank, 0);
  EXPECT_TRUE(f.game.play.records.not_ranked.starts_with("Not ranked: ")) << f.game.play.records.not_ranked;

  // The news shows nothing, and the menu goes on.
  f.open(game::screens::main_menu);
  f.frames(120);
  EXPECT_FALSE(f.engine.dialogs().open());
  EXPECT_FALSE(f.game.news_shown);
}

TEST(Failures, EveryScreenEndsItsWaitingWhenTheServerAnswersGarbage) {
  for (const Garbage& g : garbage) {
    GarbageServer server(g.status, g.body, g.type);
    OnlineFixture f;
    f.use_server(server.address());
    expect_every_screen_ends_its_waiting(f, g.message, g.what, true);
    if (g.status == 200 && g.body.front() == '<') {
      // Not JSON: each screen sent its request three more times before it gave up.
      EXPECT_GE(server.requests, 4 * 4);
    }
  }
}

TEST(Failures, EveryScreenEndsItsWaitingWhenTheServerIsGone) {
  OnlineFixture f;
  f.use_server("http://127.0.0.1:" + std::to_string(testing_support::free_loopback_port()));
  expect_every_screen_ends_its_waiting(f, online::unreachable_message, "nothing listens", false);
}

TEST(Failures, TheServerStoppedMidWayEndsTheWaiting) {
  online_testing::ServerFiles files;
  auto server = files.start();
  OnlineFixture f;
  f.use_server(*server);
  f.open(game::screens::ranking);
  auto* ranking = f.engine.screen().find<online::RankingScreen>();
  ASSERT_TRUE(f.run_until([&] { return ranking->rows().has_value(); }));
  server->kill_hard();
  f.host.tap_key(engine::keys::f5);  // asks again
  f.frames(3);
  ranking = f.engine.screen().find<online::RankingScreen>();
  ASSERT_TRUE(f.run_until([&] { return !ranking->problem().empty(); }));
  EXPECT_EQ(f.last_toast(), online::unreachable_message);
  // The failed load offers to try again: Enter (a mat's centre panel), and a tap on a touch
  // screen, ask again.
  for (const bool touch : {false, true}) {
    f.host.set_touch_screen(touch);
    f.device.toasts.clear();
    if (touch) {
      f.tap(480, 256);
    } else {
      f.host.tap_key(engine::keys::enter);
    }
    f.frames(3);
    ranking = f.engine.screen().find<online::RankingScreen>();
    ASSERT_TRUE(f.run_until([&] { return !ranking->problem().empty(); })) << touch;
    EXPECT_EQ(f.last_toast(), online::unreachable_message) << touch;
  }
  f.host.tap_key(engine::keys::back);
  EXPECT_TRUE(f.run_until_screen(game::screens::main_menu, 2));
}

}  // namespace

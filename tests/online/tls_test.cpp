// The game speaks to an https:// server only when it can verify its certificate. The
// server here is the real pellomira-server behind a TLS front of the test's own, with a
// certificate the test makes for 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "online/login_screen.hpp"
#include "online_fixture.hpp"

namespace {

using online_testing::OnlineFixture;

// Passes every GET on to the game server over plain HTTP on loopback.
class TlsFront {
 public:
  TlsFront(const std::string& certificate, const std::string& key, int server_port)
      : server_(certificate.c_str(), key.c_str()) {
    server_.Get(".*", [server_port](const httplib::Request& request, httplib::Response& response) {
      httplib::Client backend("127.0.0.1", server_port);
      std::string target = request.path;
      if (!request.params.empty()) target += "?" + httplib::detail::params_to_query_str(request.params);
      if (auto reply = backend.Get(target)) {
        response.status = reply->status;
        response.set_content(reply->body, "application/json");
      } else {
        response.status = 502;
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~TlsFront() {
    server_.stop();
    thread_.join();
  }
  std::string address() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(Tls, LogsInThroughHttpsAndRefusesACertificateItCannotVerify) {
  online_testing::ServerFiles files;
  const std::string certificate = (files.dir.path() / "server.pem").string();
  const std::string key = (files.dir.path() / "server.key").string();
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + certificate + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  auto server = files.start();
  auto registered = server->get("/pm/players/register_player.php", {{"name", "A"},
                                                                    {"lastname", "B"},
                                                                    {"player", "ANA"},
                                                                    {"pass", "secret"},
                                                                    {"email", "ana@example.org"},
                                                                    {"country", "0"},
                                                                    {"avatar", "0"}});
  ASSERT_EQ(registered.json["return"], 1);
  TlsFront front(certificate, key, server->port());

  // The system's authorities do not know the test's certificate: refused, with a message.
  {
    OnlineFixture f;
    f.use_server(front.address());
    f.game.profile.user_id = "ANA";
    f.game.profile.password = "secret";
    f.open(game::screens::login);
    f.tap(474, 310);
    ASSERT_TRUE(f.run_until_toast("The server's certificate could not be verified."));
    EXPECT_EQ(f.engine.screen().name(), game::screens::login);
    EXPECT_FALSE(f.game.profile.logged_in);
  }
  // Named as the authority, it lets the login through.
  OnlineFixture f;
  f.engine.http().set_certificate_authority(certificate);
  f.use_server(front.address());
  f.game.profile.user_id = "ANA";
  f.game.profile.password = "secret";
  f.open(game::screens::login);
  f.tap(474, 310);
  ASSERT_TRUE(f.run_until_screen(game::screens::profile));
  EXPECT_TRUE(f.game.profile.logged_in);
  EXPECT_EQ(f.game.profile.email, "ana@example.org");
}

}  // namespace

// The game speaks to an https:// server only when it can verify its certificate. The
// server here is the real pellomira-server serving TLS with a certificate the test makes
// for 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>

#include "online/login_screen.hpp"
#include "online_fixture.hpp"

namespace {

using online_testing::OnlineFixture;

TEST(Tls, LogsInThroughHttpsAndRefusesACertificateItCannotVerify) {
  online_testing::ServerFiles files;
  const std::string certificate = (files.dir.path() / "server.pem").string();
  const std::string key = (files.dir.path() / "server.key").string();
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + certificate + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  auto server = files.start(certificate, key);
  auto registered = server->post_form("/pm/players/register_player.php", {{"name", "A"},
                                                                    {"lastname", "B"},
                                                                    {"player", "ANA"},
                                                                    {"pass", "secret words"},
                                                                    {"email", "ana@example.org"},
                                                                    {"country", "0"},
                                                                    {"avatar", "0"}});
  ASSERT_EQ(registered.json["return"], 1);
  const std::string address = "https://127.0.0.1:" + std::to_string(server->port());

  // The system's authorities do not know the test's certificate: refused, with a message.
  {
    OnlineFixture f;
    f.use_server(address);
    f.game.profile.user_id = "ANA";
    f.game.profile.password = "secret words";
    f.open(game::screens::login);
    f.tap(474, 310);
    ASSERT_TRUE(f.run_until_toast("The server's certificate could not be verified."));
    EXPECT_EQ(f.engine.screen().name(), game::screens::login);
    EXPECT_FALSE(f.game.profile.logged_in);
  }
  // Named as the authority, it lets the login through.
  OnlineFixture f;
  f.engine.http().set_certificate_authority(certificate);
  f.use_server(address);
  f.game.profile.user_id = "ANA";
  f.game.profile.password = "secret words";
  f.open(game::screens::login);
  f.tap(474, 310);
  ASSERT_TRUE(f.run_until_screen(game::screens::profile));
  EXPECT_TRUE(f.game.profile.logged_in);
  EXPECT_EQ(f.game.profile.email, "ana@example.org");
}

}  // namespace

#pragma once
// The game on the headless host with its online client, against the real pellomira-server
// started on a free loopback port with a temporary SQLite file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "engine/core/ini.hpp"
#include "online/online_client.hpp"
#include "play/play_command.hpp"
#include "play/play_fixture.hpp"
#include "server_harness.hpp"
#include "storage/database.hpp"
#include "support/game_fixture.hpp"

namespace online_testing {

namespace harness = pellomira::server::testing;

// The server's own files: its database, content folder and mail outbox.
struct ServerFiles {
  harness::TempDir dir;
  std::filesystem::path content = dir.path() / "content";
  std::string db_url = "sqlite:" + (dir.path() / "server.db").string();

  ServerFiles() {
    std::filesystem::create_directories(content / "game_data");
    std::ofstream(content / "news_update.ini")
        << "[connect]\nconnect=1\n[news]\navailable=1\nnewstext=Season two starts on Friday!\n";
  }
  // With a certificate and its key the server serves https only; `certificate` is then
  // also the authority the test's own requests trust.
  std::unique_ptr<harness::ServerProcess> start(const std::string& certificate = {}, const std::string& key = {}) {
    std::vector<std::string> tls;
    if (!certificate.empty()) tls = {"--tls-cert", certificate, "--tls-key", key};
    return std::make_unique<harness::ServerProcess>(
        db_url, content, std::vector<std::string>{"--mail-outbox", (dir.path() / "outbox").string()},
        dir.path() / "access.log", tls, certificate);
  }
  std::vector<pellomira::server::Row> sql(const std::string& statement) {
    return pellomira::server::open_connection(db_url)->query(statement).rows;
  }
};

struct OnlineFixture : testing_support::GameFixture {
  online::OnlineClient client{game};

  OnlineFixture() { game.online = &client; }
  void use_server(const std::string& address) { game.paths.server = address; }
  void use_server(const harness::ServerProcess& server) {
    use_server("http://127.0.0.1:" + std::to_string(server.port()));
  }

  // Frames until the condition holds; the server answers in real time, so this waits for
  // it (20 s at most).
  bool run_until(const std::function<bool()>& condition, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      engine.run_frame();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  bool run_until_screen(const std::string& name, double seconds = 20) {
    return run_until([&] { return engine.has_screen_shown() && engine.screen().name() == name; }, seconds);
  }
  bool run_until_toast(const std::string& text, double seconds = 20) {
    return run_until([&] { return last_toast() == text; }, seconds);
  }
  std::string last_toast() const { return device.toasts.empty() ? std::string() : device.toasts.back(); }

  // Opens a screen at once, as the loading screen would.
  void open(const std::string& name) {
    engine.start(name);
    frames(2);
  }
  // A tap of the finger (the mouse) at a point of the screen.
  void tap(double x, double y) {
    host.touch_down(1, x, y);
    frames(1);
    host.touch_up(1, x, y);
    frames(1);
  }
  // Taps a field whose dialog takes this answer.
  void type_into(double x, double y, const std::string& text) {
    engine.dialogs().script({true, text});
    tap(x, y);
    frames(1);
  }
  engine::IniFile settings() const { return engine::IniFile::load(settings_path()); }
  // Plays a song of one note, missed, to its end; what follows is the game's.
  void play_a_short_song() {
    const std::string text = play_testing::make_ssc({play_testing::rows(4, {}), play_testing::rows(4, {{0, "10000"}})});
    const std::string path = (root / "song.ssc").string();
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(play::select_single_song(game, path, text, 1, 0).reason(), "");
    ASSERT_EQ(play::make_play_screen(game).reason(), "");
    engine.goto_screen("play");
    device.music_playing = true;
    frames(30);
    device.music_playing = false;
  }
};

}  // namespace online_testing

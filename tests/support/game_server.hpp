#pragma once
// The real game server for a test: started on a free loopback port with a SQLite file in
// the test's folder, stopped when the object goes. Skipped (running() false) when this
// build has no server program.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <httplib.h>

#include "engine/core/files.hpp"
#include "support/free_port.hpp"

namespace testing_support {

class GameServer {
 public:
  // `content`: the folder of tune packs the server hands out; an empty one in `folder`
  // when none is named.
  GameServer(const std::string& program, const std::filesystem::path& folder, std::string content = "") {
    if (!engine::file_exists(program)) return;
    if (content.empty()) {
      content = (folder / "server-content").string();
      std::filesystem::create_directories(content);
    }
    const int port = free_loopback_port();
    if (port == 0) return;
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const std::string db = "sqlite:" + (folder / "server.db").string();
    const std::string outbox = (folder / "outbox").string(), log = (folder / "server.log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(program.c_str(), program.c_str(), "--listen", listen.c_str(), "--db", db.c_str(), "--content",
              content.c_str(), "--mail-outbox", outbox.c_str(), "--log", log.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0) return;
    url_ = "http://" + listen;
    httplib::Client probe("127.0.0.1", port);
    for (int i = 0; i < 200 && !probe.Get("/pm/news_update.ini"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~GameServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace testing_support

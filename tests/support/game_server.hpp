#pragma once
// The real game server `pellomira-server` for a test: started on a free loopback port with
// a temporary SQLite file and this build's tune packs, stopped when the object goes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/free_port.hpp"

namespace testing_support {

class GameServer {
 public:
  // `folder` holds the database, the mail outbox and the server's log.
  GameServer(const std::string& program, const std::string& content, const std::filesystem::path& folder) {
    port_ = free_loopback_port();
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    const std::string db = "sqlite:" + (folder / "server.db").string();
    const std::string outbox = (folder / "outbox").string(), log = (folder / "server.log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(program.c_str(), program.c_str(), "--listen", listen.c_str(), "--db", db.c_str(), "--content",
              content.c_str(), "--mail-outbox", outbox.c_str(), "--log", log.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    database_ = (folder / "server.db").string();
    for (int i = 0; i < 200 && !listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~GameServer() { stop(); }
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  bool listening() const { return loopback_port_answers(port_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& database() const { return database_; }

 private:
  int port_ = 0;
  pid_t pid_ = 0;
  std::string database_;
};

}  // namespace testing_support

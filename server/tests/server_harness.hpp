// Runs the real pellomira-server as a child process for the tests, talks to it over
// loopback the way the game does (every value percent-encoded), and provides the
// private PostgreSQL cluster the same tests run against when this machine can start one.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "storage/database.hpp"

namespace pellomira::server::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// "?key=value&..." with keys as given and values percent-encoded as the game does.
std::string query_string(const Pairs& pairs);

struct Reply {
  int http_status = 0;
  std::string body;
  httplib::Headers headers;
  nlohmann::json json;  // null when the body is not a JSON object
};

// The game's requests, as the game fills them in.
Pairs registration(const std::string& player, const std::string& pass, const std::string& email);
Pairs submission(const std::string& song_md5, std::int64_t score, const std::string& player, const std::string& pass);
Pairs progress(const std::string& player, const std::string& pass, std::int64_t score);

// Sends `count` requests at once, each from its own thread: `request(i)` makes the i-th.
std::vector<Reply> all_at_once(int count, const std::function<Reply(int)>& request);
// The replies whose "error" contains `error`.
int count_errors(const std::vector<Reply>& replies, const std::string& error);

class ServerProcess {
 public:
  // Starts the server with a free loopback port and waits until it answers;
  // `mail` is "--mail-outbox DIR" or "--smtp URL". With `tls_ca` (the certificate that
  // signed the one given in `extra`), every request goes over https.
  ServerProcess(const std::string& db_url, const std::filesystem::path& content, const std::vector<std::string>& mail,
                const std::filesystem::path& log, const std::vector<std::string>& extra = {},
                const std::filesystem::path& tls_ca = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  Reply get(const std::string& path, const Pairs& pairs = {});
  // A POST of `body` (of `type`), with the session's token as a Bearer when given.
  // It comes from the loopback address `source` (any of 127.0.0.0/8).
  Reply post(const std::string& path, const std::string& body, const std::string& token = {},
             const std::string& type = "application/x-www-form-urlencoded", const std::string& source = "127.0.0.1");
  // A POST of a form body made of `pairs`, percent-encoded as the game does.
  Reply post_form(const std::string& path, const Pairs& pairs, const std::string& token = {},
                  const std::string& source = "127.0.0.1");
  // The target is sent as it stands, for requests the game would never make; the request
  // comes from the loopback address `source` (any of 127.0.0.0/8).
  Reply get_raw(const std::string& target, const httplib::Headers& headers = {},
                const std::string& source = "127.0.0.1");
  void kill_hard();  // SIGKILL, no chance to clean up
  bool running();
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  std::unique_ptr<httplib::Client> client(const std::string& source);

  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path output_;
  std::filesystem::path tls_ca_;
};

// Debian's nginx in front of server processes, run as this test's own program with the
// deployment's configuration (server/deploy/) in a temporary prefix, on a free port.
class Balancer {
 public:
  // Empty when nginx can run here; otherwise why not.
  static std::string unavailable();
  explicit Balancer(const std::vector<int>& server_ports);
  ~Balancer();
  Balancer(const Balancer&) = delete;
  Balancer& operator=(const Balancer&) = delete;

  // As ServerProcess::get and get_raw: the request comes from `source`, which nginx
  // forwards to the servers as the client's address.
  Reply get(const std::string& path, const Pairs& pairs = {}, const std::string& source = "127.0.0.1");
  // As ServerProcess::post and post_form, through nginx.
  Reply post(const std::string& path, const std::string& body, const std::string& token, const std::string& type,
             const std::string& source);
  Reply post_form(const std::string& path, const Pairs& pairs, const std::string& token, const std::string& source);
  int port() const { return port_; }
  // What nginx wrote to its error log and its standard error.
  std::string errors() const;

 private:
  TempDir prefix_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A raw connection from the loopback address `source`, for what no HTTP client sends.
class RawConnection {
 public:
  RawConnection(const std::string& source, int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  int descriptor() const { return fd_; }
  void send(const std::string& bytes) { (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // What arrives until the server closes or nothing comes for `quiet`.
  std::string receive(std::chrono::milliseconds quiet = std::chrono::milliseconds(2000)) {
    std::string text;
    char buffer[4096];
    pollfd wait{fd_, POLLIN, 0};
    while (::poll(&wait, 1, static_cast<int>(quiet.count())) == 1) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  bool closed() const { return closed_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

// An SMTP server on loopback that takes every mail and keeps its text.
class FakeSmtp {
 public:
  FakeSmtp();
  ~FakeSmtp();
  int port() const { return port_; }
  // The DATA of the mails received so far.
  std::vector<std::string> mails();

 private:
  void serve(int client);
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> mails_;
};

// The path of the built server binary, or of another one named by the environment
// variable PELLOMIRA_SERVER_BINARY (to run these tests against an older build).
std::string server_binary();

// Runs `command` (its first word a path) to its end; gives its exit code and its output,
// with its errors unless they go to the file `errors`. A program still running after
// `limit` is killed: code -1.
std::pair<int, std::string> run_to_end(const std::vector<std::string>& command, std::chrono::seconds limit,
                                       const std::filesystem::path& errors = {});

// Runs the server binary with `args` to its end, after `prefix` (such as runuser); gives
// its exit code and its output. A server still running after 20 s is killed: code -1.
std::pair<int, std::string> run_server_to_end(const std::vector<std::string>& args,
                                              const std::vector<std::string>& prefix = {});

// A PostgreSQL cluster private to this test program, started on first use.
class PostgresCluster {
 public:
  static PostgresCluster& instance();
  // Empty when the cluster is running; otherwise why it cannot run here.
  const std::string& unavailable() const { return unavailable_; }
  // A fresh, empty database and its URL.
  std::string new_database();
  ~PostgresCluster();

 private:
  PostgresCluster();
  std::string run_as_owner(const std::vector<std::string>& command);
  std::filesystem::path dir_;
  std::string unavailable_;
  std::string bin_;
  int port_ = 0;
  int databases_ = 0;
  bool as_postgres_user_ = false;
};

// The database of a test run on `backend` ("sqlite": a file in `dir`; "postgresql": a new
// database of the test cluster); empty when PostgreSQL cannot run here, with `skipped` saying
// why.
std::string test_database(const std::string& backend, const std::filesystem::path& dir, std::string& skipped);

}  // namespace pellomira::server::testing

/*
 * Runs the programs the server's tests need as child processes and talks to them over loopback:
 * the server itself, nginx in front of several servers and a PostgreSQL cluster, with a small SMTP
 * listener on a thread beside them. The children start through spawn(), are polled until they
 * answer or a deadline passes, and must be reaped with waitpid. Replies from the server and from
 * nginx both pass through to_reply(), so tests read them alike. The server and nginx are tried on
 * up to three ports, because a free port can be taken before the child binds it. The PostgreSQL
 * cluster is shared by the whole test process, and each test database is created inside it.
 */
#include "server_harness.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/core/http.hpp"
#include "support/free_port.hpp"

namespace pellomira::server::testing {
namespace {

// Nothing holds the port after this returns, so another process may take it before the child
// listens. Callers that use it for TCP therefore try again with a new one.
int free_port() {
  const int port = testing_support::free_loopback_port();
  if (port == 0) throw std::runtime_error("no free loopback port");
  return port;
}

// Starts `args` with its output going to `output`, and its errors there too unless
// `errors` names another file; returns its process id.
pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& output,
            const std::filesystem::path& errors = {}) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The child leaves this branch only through execv or _exit. 127 is the shell's code for a
  // command that could not be run, and _exit skips the exit handlers and buffered output copied
  // from the parent.
  if (pid == 0) {
    // O_TRUNC drops what an earlier attempt wrote to the same file.
    int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(errors.empty() ? fd : ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which stay alive until execv replaces the
    // process. execv does not search PATH, so the first argument must be a path to the program.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// A file that cannot be opened reads as an empty string, so callers may poll for output before the
// child has created it.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int wait_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does it, as 128 plus the signal: SIGKILL, 9, gives
  // 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Reply to_reply(const httplib::Result& result) {
  Reply reply;
  // Without an HTTP response, as when the connection is refused or times out, the caller gets a
  // Reply with its default values.
  if (!result) return reply;
  reply.http_status = result->status;
  reply.body = result->body;
  reply.headers = result->headers;
  // The false turns exceptions off, so a body that is not JSON gives a discarded value. Only an
  // object is kept; for an array or plain text the json field stays at its default and the text is
  // still in body.
  auto parsed = nlohmann::json::parse(result->body, nullptr, false);
  if (parsed.is_object()) reply.json = parsed;
  return reply;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pellomira-server-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the string must be writable and path_
  // is taken from it afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

// Values are URL-encoded and keys go in as they are. The pairs a=3 and b=4 give "?a=3&b=4", and no
// pairs give an empty string without the "?".
std::string query_string(const Pairs& pairs) {
  std::string query;
  for (const auto& [key, value] : pairs) {
    query += (query.empty() ? "?" : "&") + key + "=" + engine::url_encode(value);
  }
  return query;
}

Pairs registration(const std::string& player, const std::string& pass, const std::string& email) {
  return {{"name", "Ana"},  {"lastname", "Lima"}, {"player", player}, {"pass", pass},
          {"email", email}, {"country", "3"},     {"avatar", "0"}};
}

Pairs submission(const std::string& song_md5, std::int64_t score, const std::string& player, const std::string& pass) {
  return {{"song", "Tune"},
          {"artist", "Band"},
          {"stepmaker", "Maker"},
          {"song_md5", song_md5},
          {"score", std::to_string(score)},
          {"player", player},
          {"pass", pass}};
}

Pairs progress(const std::string& player, const std::string& pass, std::int64_t score) {
  return {{"player", player}, {"avatar", "2"},   {"level", "7"},
          {"credit", "11"},   {"ban", "0"},      {"score", std::to_string(score)},
          {"xp", "40"},       {"xp_max", "100"}, {"sd", "1"},
          {"sp", "2"},        {"a", "3"},        {"b", "4"},
          {"c", "5"},         {"d", "6"},        {"f", "8"},
          {"bs", "9"},        {"pass", pass}};
}

// Makes the requests overlap as far as possible, to show how the server copes with calls that race
// each other. The reply at index i belongs to request(i), whatever order they finish in.
std::vector<Reply> all_at_once(int count, const std::function<Reply(int)>& request) {
  // The vector has its full size before any thread starts, so each thread writes its own element
  // and no lock is needed.
  std::vector<Reply> replies(count);
  std::vector<std::thread> threads;
  std::latch ready(count);
  for (int i = 0; i < count; ++i) {
    // i is captured by value because the loop goes on changing it. The rest is captured by
    // reference, which holds because all threads are joined before the return.
    threads.emplace_back([&, i] {
      // No thread goes on until all `count` have arrived, so time spent starting threads does not
      // spread the requests out.
      ready.arrive_and_wait();
      replies[i] = request(i);
    });
  }
  for (auto& thread : threads) thread.join();
  return replies;
}

int count_errors(const std::vector<Reply>& replies, const std::string& error) {
  return static_cast<int>(std::count_if(replies.begin(), replies.end(), [&](const Reply& reply) {
    // The error is matched as a part of the text. Replies without a JSON object, failed
    // connections among them, are not counted.
    return reply.json.is_object() && reply.json.value("error", "").find(error) != std::string::npos;
  }));
}

FakeSmtp::FakeSmtp() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in `address` is still 0, so the kernel picks a free one and getsockname reads it
  // back. Listening starts before the thread does, so a client can connect as soon as the
  // constructor returns.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("the fake SMTP server cannot listen");
  }
  port_ = ntohs(address.sin_port);
  // Clients are served one after another; a second one waits in the listen queue. The loop ends
  // when accept fails, which the destructor brings about by shutting the listener down.
  thread_ = std::thread([this] {
    for (;;) {
      int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      serve(client);
      ::close(client);
    }
  });
}

FakeSmtp::~FakeSmtp() {
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
  // The thread uses the members of this object, so it must end first. A client that is still
  // connected keeps serve() reading, so clients have to hang up before the join can finish.
  thread_.join();
}

// Returns a copy made under the lock, because the server thread may add a mail at any moment.
std::vector<std::string> FakeSmtp::mails() {
  std::lock_guard lock(mutex_);
  return mails_;
}

// Just enough of RFC 5321 for one client that behaves.
void FakeSmtp::serve(int client) {
  // The result of the write is dropped on purpose; the ! counts as a use of it, which a cast to
  // void alone does not for GCC's unused-result warning.
  auto say = [client](const std::string& line) { (void)!::write(client, line.data(), line.size()); };
  std::string buffer;
  bool in_data = false;
  say("220 fake ESMTP\r\n");
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(client, chunk, sizeof chunk);
    if (n <= 0) return;
    buffer.append(chunk, static_cast<std::size_t>(n));
    // One read may bring several commands or only part of one. This loop takes every complete
    // piece out of the buffer and breaks to read more when the rest is unfinished.
    for (;;) {
      if (in_data) {
        // A line holding a single dot ends the mail. "Hi\r\n.\r\n" is stored as "Hi", and all five
        // bytes of the end mark are erased so that the next command starts clean.
        auto end = buffer.find("\r\n.\r\n");
        if (end == std::string::npos) break;
        {
          std::lock_guard lock(mutex_);
          // The mail is stored before "250 taken" is sent, so a client that has its answer can
          // rely on mails() holding it.
          mails_.push_back(buffer.substr(0, end));
        }
        buffer.erase(0, end + 5);
        in_data = false;
        say("250 taken\r\n");
        continue;
      }
      auto end = buffer.find("\r\n");
      if (end == std::string::npos) break;
      std::string command = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      // The one-line greeting offers no extensions, so a client sees neither STARTTLS nor AUTH.
      // Commands not named here, such as MAIL FROM and RCPT TO, get a plain 250.
      if (command.starts_with("EHLO") || command.starts_with("HELO"))
        say("250 fake\r\n");
      else if (command.starts_with("DATA"))
        say("354 go on\r\n"), in_data = true;
      else if (command.starts_with("QUIT"))
        return say("221 bye\r\n");
      else
        say("250 ok\r\n");
    }
  }
}

std::string server_binary() {
  const char* other = std::getenv("PELLOMIRA_SERVER_BINARY");
  // The environment variable wins over the path compiled in, but an empty one counts as unset.
  return other && *other ? other : PELLOMIRA_SERVER_BINARY;
}

ServerProcess::ServerProcess(const std::string& db_url, const std::filesystem::path& content,
                             const std::vector<std::string>& mail, const std::filesystem::path& log,
                             const std::vector<std::string>& extra, const std::filesystem::path& tls_ca)
    : output_(log.parent_path() / "server-output.txt"), tls_ca_(tls_ca) {
  // Each attempt takes a new port, since a server that finds its port taken cannot use it. After
  // the third failure the constructor throws with the last output.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = free_port();
    std::vector<std::string> args = {server_binary(),  "--listen", "127.0.0.1:" + std::to_string(port_),
                                     "--db",           db_url,     "--content",
                                     content.string(), "--log",    log.string()};
    args.insert(args.end(), mail.begin(), mail.end());
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = spawn(args, output_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      // An exited server ends the wait at once instead of using up the 20 seconds. running() has
      // then reaped it and cleared pid_.
      if (!running()) break;
      // Only our server's own word shows that the port is its: another test's server may
      // have taken the same free port first and would answer the probe as well.
      if (read_file(output_).find("listening on") != std::string::npos) {
        auto probe = client("127.0.0.1");
        probe->set_connection_timeout(std::chrono::milliseconds(200));
        // Any HTTP response will do, whatever its status: this only shows that requests are being
        // answered.
        if (probe->Get("/pm/ranking/get_ranking.php")) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A server that is alive but silent must be gone before the next attempt replaces pid_, or
    // nobody could stop it later.
    if (running()) kill_hard();
  }
  throw std::runtime_error("the server did not start: " + read_file(output_));
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGTERM);
    // The wait has no limit, so the server is expected to end by itself on SIGTERM.
    wait_exit(pid_);
  }
}

bool ServerProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // Asking also reaps: once the child has ended, waitpid frees its process id, which the system
  // may then give to another process. Clearing pid_ keeps later signals from reaching that one.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

// Call this only while the process is running. pid_ goes to kill as it stands, and -1 there means
// every process the user may signal.
void ServerProcess::kill_hard() {
  ::kill(pid_, SIGKILL);
  wait_exit(pid_);
  pid_ = -1;
}

Reply ServerProcess::get(const std::string& path, const Pairs& pairs) { return get_raw(path + query_string(pairs)); }

namespace {

// Shared by ServerProcess and Balancer, so a POST is built the same way with or without nginx
// between. An empty token sends no Authorization header at all.
Reply post_with(httplib::Client& client, const std::string& path, const std::string& body, const std::string& token,
                const std::string& type) {
  client.set_read_timeout(std::chrono::seconds(30));
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return to_reply(client.Post(path.c_str(), headers, body, type.c_str()));
}

// A form body is the query string without its leading "?". No pairs give no "?" either, and
// substr(1) on an empty string would throw, hence the check.
std::string form_body(const Pairs& pairs) { return pairs.empty() ? std::string() : query_string(pairs).substr(1); }

}  // namespace

Reply ServerProcess::post(const std::string& path, const std::string& body, const std::string& token,
                          const std::string& type, const std::string& source) {
  // The temporary client lives until the end of this statement, so the request is finished before
  // it is destroyed.
  return post_with(*client(source), path, body, token, type);
}

Reply ServerProcess::post_form(const std::string& path, const Pairs& pairs, const std::string& token,
                               const std::string& source) {
  return post(path, form_body(pairs), token, "application/x-www-form-urlencoded", source);
}

// Builds a new client for each call, so no connection is carried over between requests. `source`
// is the local address to connect from, which lets one test appear as several clients on the
// loopback network.
std::unique_ptr<httplib::Client> ServerProcess::client(const std::string& source) {
  std::string scheme = tls_ca_.empty() ? "http://" : "https://";
  auto made = std::make_unique<httplib::Client>(scheme + "127.0.0.1:" + std::to_string(port_));
  if (!tls_ca_.empty()) {
    made->set_ca_cert_path(tls_ca_.c_str());
    made->enable_server_certificate_verification(true);
  }
  made->set_interface(source.c_str());
  return made;
}

Reply ServerProcess::get_raw(const std::string& target, const httplib::Headers& headers, const std::string& source) {
  auto made = client(source);
  made->set_read_timeout(std::chrono::seconds(30));
  return to_reply(made->Get(target.c_str(), headers));
}

namespace {

constexpr const char* nginx_binary = "/usr/sbin/nginx";

// The deployment's file with its placeholders filled in; a line holding @SERVER@ is
// written once for each server.
std::string filled_in(const std::string& name, const std::filesystem::path& prefix, int port,
                      const std::vector<int>& server_ports) {
  std::istringstream lines(read_file(std::filesystem::path(PELLOMIRA_DEPLOY_DIR) / name));
  auto replace = [](std::string text, const std::string& mark, const std::string& value) {
    // The search goes on behind the inserted value, so a value that holds the mark itself cannot
    // cause an endless loop.
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
    return text;
  };
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    line = replace(replace(line, "@PREFIX@", prefix.string()), "@LISTEN@", "127.0.0.1:" + std::to_string(port));
    if (line.find("@SERVER@") == std::string::npos) {
      out += line + "\n";
      continue;
    }
    for (int server : server_ports) out += replace(line, "@SERVER@", "127.0.0.1:" + std::to_string(server)) + "\n";
  }
  return out;
}

}  // namespace

// An empty string means nginx is there; otherwise the text is the reason it cannot be used.
std::string Balancer::unavailable() {
  if (!std::filesystem::exists(nginx_binary)) return "no nginx at /usr/sbin/nginx (the bootstrap installs it)";
  return {};
}

Balancer::Balancer(const std::vector<int>& server_ports) {
  // nginx's workers run as another user when the tests run as root.
  std::filesystem::permissions(prefix_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
  const auto& prefix = prefix_.path();
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = free_port();
    // Both files are written anew for every attempt, because the port is part of the filled-in
    // text.
    std::ofstream(prefix / "nginx.conf") << filled_in("standalone-nginx.conf", prefix, port_, server_ports);
    std::ofstream(prefix / "pellomira-balancer.conf")
        << filled_in("pellomira-balancer.conf", prefix, port_, server_ports);
    // The process started here must stay in the foreground: if nginx went to the background, the
    // waitpid below would see it end and take the attempt as failed. -e names the error log for
    // messages from before the configuration is read.
    pid_ = spawn({nginx_binary, "-p", prefix.string(), "-c", (prefix / "nginx.conf").string(), "-e",
                  (prefix / "error.log").string()},
                 prefix / "output.txt");
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < deadline;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;  // the port was taken: another one
      // nginx writes its pid file once it listens.
      if (std::filesystem::exists(prefix / "nginx.pid") && testing_support::loopback_port_answers(port_)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    wait_exit(pid_);
  }
  pid_ = -1;
  throw std::runtime_error("nginx did not start: " + read_file(prefix / "error.log"));
}

Balancer::~Balancer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Waiting here also keeps the folder in place until nginx has ended, since the members are
  // destroyed only after this body.
  wait_exit(pid_);
}

std::string Balancer::errors() const {
  // Both files are needed: error.log is nginx's own log, while output.txt has what the process
  // printed to its standard output and errors.
  return read_file(prefix_.path() / "error.log") + read_file(prefix_.path() / "output.txt");
}

Reply Balancer::get(const std::string& path, const Pairs& pairs, const std::string& source) {
  httplib::Client client("http://127.0.0.1:" + std::to_string(port_));
  client.set_interface(source.c_str());
  client.set_read_timeout(std::chrono::seconds(30));
  return to_reply(client.Get((path + query_string(pairs)).c_str()));
}

Reply Balancer::post(const std::string& path, const std::string& body, const std::string& token,
                     const std::string& type, const std::string& source) {
  httplib::Client client("http://127.0.0.1:" + std::to_string(port_));
  client.set_interface(source.c_str());
  return post_with(client, path, body, token, type);
}

Reply Balancer::post_form(const std::string& path, const Pairs& pairs, const std::string& token,
                          const std::string& source) {
  return post(path, form_body(pairs), token, "application/x-www-form-urlencoded", source);
}

// Returns the exit code and the output, or -1 with the output so far when the limit passes and the
// command is killed. With an empty `errors` the error output is mixed into the returned text;
// otherwise it goes to that file alone.
std::pair<int, std::string> run_to_end(const std::vector<std::string>& command, std::chrono::seconds limit,
                                       const std::filesystem::path& errors) {
  TempDir dir;
  pid_t pid = spawn(command, dir.path() / "output.txt", errors);
  for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // The output has to be read before the return, because `dir` is deleted with everything in
      // it when the function ends.
      return {code, read_file(dir.path() / "output.txt")};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  wait_exit(pid);
  return {-1, read_file(dir.path() / "output.txt")};
}

std::pair<int, std::string> run_server_to_end(const std::vector<std::string>& args,
                                              const std::vector<std::string>& prefix) {
  // `prefix` is a command to run the server under. Its first word, when there is one, is what gets
  // executed, so it must be a full path.
  std::vector<std::string> command = prefix;
  command.push_back(server_binary());
  command.insert(command.end(), args.begin(), args.end());
  return run_to_end(command, std::chrono::seconds(20));
}

// ---- PostgreSQL ----

PostgresCluster& PostgresCluster::instance() {
  // Built on the first call and destroyed when the test process exits, so the slow initdb and
  // start happen once for all tests.
  static PostgresCluster cluster;
  return cluster;
}

// The failures checked here are kept as text in unavailable_ instead of being thrown, so that
// test_database() can pass them on as the reason for a skip.
PostgresCluster::PostgresCluster() {
  std::error_code error;
  // With the error code, a missing folder gives an empty loop instead of an exception, and bin_
  // stays empty.
  for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    auto candidate = version.path() / "bin";
    // The greatest path in text order is kept: of .../15/bin and .../16/bin it takes the second.
    if (std::filesystem::exists(candidate / "initdb") && candidate.string() > bin_) bin_ = candidate.string();
  }
  if (bin_.empty()) {
    unavailable_ = "no PostgreSQL server binaries under /usr/lib/postgresql (the bootstrap installs them)";
    return;
  }
  if (::geteuid() == 0) {
    // PostgreSQL refuses to run as root: the cluster belongs to the postgres user.
    passwd* owner = ::getpwnam("postgres");
    if (!owner || !std::filesystem::exists("/usr/sbin/runuser")) {
      unavailable_ = "running as root, and there is no postgres user and runuser to own the cluster";
      return;
    }
    // run_as_owner() reads this flag, so it must be set before initdb is run below.
    as_postgres_user_ = true;
    TempDir probe;  // only to pick a fresh name
    // The probe's own folder is deleted at the end of the block. The "-pg" folder beside it is a
    // separate one, which the destructor removes.
    dir_ = probe.path().string() + "-pg";
    std::filesystem::create_directory(dir_);
    // initdb runs as the postgres user and has to create its data folder in here, which it could
    // not do in a folder owned by root.
    if (::chown(dir_.c_str(), owner->pw_uid, owner->pw_gid) != 0) {
      unavailable_ = "cannot hand the cluster folder to the postgres user";
      return;
    }
  } else {
    TempDir probe;
    dir_ = probe.path().string() + "-pg";
    std::filesystem::create_directory(dir_);
  }
  port_ = free_port();
  // "trust" lets the tests connect without a password, and --no-sync skips flushing to disk, since
  // the cluster is thrown away at the end.
  std::string out = run_as_owner({bin_ + "/initdb", "-D", (dir_ / "data").string(), "-A", "trust", "-U", "postgres",
                                  "-E", "UTF8", "--locale=C", "--no-sync"});
  // run_as_owner() returns only the output and no exit code, so the version file that initdb
  // writes is taken as the sign of success.
  if (!std::filesystem::exists(dir_ / "data" / "PG_VERSION")) {
    unavailable_ = "initdb failed: " + out;
    return;
  }
  // The empty listen_addresses turns TCP off and -k puts the Unix socket in our folder, so the
  // port only becomes part of the socket's name and needs no retry. -w waits until the server
  // accepts connections; fsync=off gives up crash safety for speed.
  out = run_as_owner(
      {bin_ + "/pg_ctl", "-D", (dir_ / "data").string(), "-l", (dir_ / "postgres.log").string(), "-w", "-o",
       "-p " + std::to_string(port_) + " -k " + dir_.string() + " -c listen_addresses= -c fsync=off", "start"});
  try {
    // Opening a connection is the real test of the start. It is dropped at once, and a failure is
    // recorded together with what pg_ctl printed.
    open_postgresql("postgresql:///postgres?host=" + dir_.string() + "&port=" + std::to_string(port_) +
                    "&user=postgres");
  } catch (const std::exception& e) {
    unavailable_ = std::string("the cluster did not start: ") + out + " " + e.what();
  }
}

PostgresCluster::~PostgresCluster() {
  if (dir_.empty()) return;
  // The pid file is there only while a server uses the data folder, so a cluster that never
  // started is not asked to stop.
  if (std::filesystem::exists(dir_ / "data" / "postmaster.pid")) {
    // The immediate mode skips the final checkpoint; the data is deleted right after, so there is
    // nothing to preserve.
    run_as_owner({bin_ + "/pg_ctl", "-D", (dir_ / "data").string(), "-m", "immediate", "-w", "stop"});
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string PostgresCluster::run_as_owner(const std::vector<std::string>& command) {
  std::vector<std::string> full;
  // runuser switches to the postgres user, and "--" ends its own options so that those of the
  // command are left alone.
  if (as_postgres_user_) full = {"/usr/sbin/runuser", "-u", "postgres", "--"};
  full.insert(full.end(), command.begin(), command.end());
  auto output = dir_ / "command-output.txt";
  // Removes the previous command's output, so that a command that fails early cannot seem to have
  // printed it.
  std::filesystem::remove(output);
  wait_exit(spawn(full, output));
  return read_file(output);
}

// Any backend other than "postgresql" gives an SQLite file in `dir`. If the cluster is not
// available, the result is empty and `skipped` holds the reason, so callers must look at `skipped`
// before they use the address.
std::string test_database(const std::string& backend, const std::filesystem::path& dir, std::string& skipped) {
  if (backend != "postgresql") return "sqlite:" + (dir / "server.db").string();
  auto& cluster = PostgresCluster::instance();
  if (!cluster.unavailable().empty()) {
    skipped = "PostgreSQL not run: " + cluster.unavailable();
    return {};
  }
  return cluster.new_database();
}

std::string PostgresCluster::new_database() {
  // The counter makes every name new within the cluster, pellomira_test_1, then pellomira_test_2,
  // so tests do not see each other's rows.
  std::string name = "pellomira_test_" + std::to_string(++databases_);
  std::string where = "?host=" + dir_.string() + "&port=" + std::to_string(port_) + "&user=postgres";
  // CREATE DATABASE needs a connection to a database that already exists, so it runs from
  // "postgres". The connection is closed at the end of the statement.
  open_postgresql("postgresql:///postgres" + where)->execute_script("CREATE DATABASE " + name);
  return "postgresql:///" + name + where;
}

}  // namespace pellomira::server::testing

// The server's HTTP front as an attacker on this machine meets it: requests that two parsers
// could read two ways, connections that hold places or memory, TLS handshake floods. Every
// load is on loopback and bounded in count and time.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "http/http_server.hpp"
#include "server_harness.hpp"

namespace pellomira::server::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string ranking = "/pm/ranking/get_ranking.php";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Resident memory of a process, from /proc.
std::size_t resident_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

class ServerFront : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& extra = {}, const std::filesystem::path& tls_ca = {}) {
    std::filesystem::create_directories(dir.path() / "content");
    server = std::make_unique<ServerProcess>("sqlite:" + (dir.path() / "server.db").string(), dir.path() / "content",
                                             std::vector<std::string>{"--mail-outbox", (dir.path() / "outbox").string()},
                                             dir.path() / "access.log", extra, tls_ca);
  }

  TempDir dir;
  std::unique_ptr<ServerProcess> server;
};

TEST_F(ServerFront, RequestsThatCouldBeReadTwoWaysAreRefusedAndTheirBodiesNeverRun) {
  start();
  // The body of each is a whole request: a front that frames it one way and a parser that
  // reads it another would answer it as a second request.
  const std::string hidden = "GET " + ranking + " HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string length = std::to_string(hidden.size());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"line ends of bare LF", "GET " + ranking + " HTTP/1.1\nHost: x\nContent-Length: " + length + "\n\n" + hidden},
      {"a blank before the colon of Content-Length",
       "GET " + ranking + " HTTP/1.1\r\nHost: x\r\nContent-Length : " + length + "\r\n\r\n" + hidden},
      {"a blank before the colon of Transfer-Encoding",
       "GET " + ranking + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding : chunked\r\n\r\n0\r\n\r\n" + hidden},
      {"a NUL in a header value", "GET " + ranking + " HTTP/1.1\r\nHost: x\r\nX-Name: a" + std::string(1, '\0') +
                                      "b\r\nContent-Length: " + length + "\r\n\r\n" + hidden},
  };
  for (const auto& [what, bytes] : cases) {
    RawConnection connection("127.0.0.1", server->port());
    connection.send(bytes);
    std::string reply = connection.receive();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 400")) << what << " -> " << reply.substr(0, 200);
    EXPECT_NE(reply.find("{\"error\":"), std::string::npos) << what << " -> " << reply;
    EXPECT_EQ(count_of(reply, "HTTP/1.1 "), 1u) << what << ": the body ran as a request:\n" << reply;
    EXPECT_TRUE(connection.closed()) << what;
  }
  EXPECT_EQ(server->get(ranking).json, (nlohmann::json{{"SIZE", 0}}));
}

TEST_F(ServerFront, AConnectionMustCompleteItsFirstRequestWithinTwoSeconds) {
  start();
  RawConnection silent("127.0.0.2", server->port());
  RawConnection partial("127.0.0.2", server->port());
  RawConnection kept("127.0.0.2", server->port());
  partial.send("GET " + ranking + " HTTP/1.1\r\nHost: x\r\n");
  kept.send("GET " + ranking + " HTTP/1.1\r\nHost: x\r\n\r\n");
  auto opened = Clock::now();
  EXPECT_TRUE(kept.receive(100ms).starts_with("HTTP/1.1 200"));

  std::string answer = partial.receive(5000ms);
  auto partial_took = Clock::now() - opened;
  silent.receive(5000ms);
  auto silent_took = Clock::now() - opened;
  EXPECT_TRUE(partial.closed() && silent.closed());
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 408")) << answer;
  for (auto took : {partial_took, silent_took}) {
    EXPECT_GT(took, 1500ms);
    EXPECT_LT(took, 3500ms) << "closed after " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                            << " ms";
  }
  // A connection that has been answered waits for its next request as long as before.
  kept.send("GET " + ranking + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(kept.receive().starts_with("HTTP/1.1 200")) << "a kept-alive connection was cut after its first request";
}

// The value of a header field in a raw answer, or "" without it.
std::string field_of(const std::string& answer, const std::string& name) {
  const std::size_t end = answer.find("\r\n\r\n");
  std::size_t at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos || at > end) return "";
  at += name.size() + 4;
  return answer.substr(at, answer.find("\r\n", at) - at);
}

TEST_F(ServerFront, HeadAnswersAsGetWithoutTheBodyOnAConnectionKeptAlive) {
  const std::filesystem::path play = dir.path() / "play";
  std::filesystem::create_directories(play);
  std::ofstream(play / "index.html") << "<!doctype html>" << std::string(3000, 'x');
  start({"--play", play.string()});
  // A file of the web build (sent from memory, compressed when asked), a service request
  // and a page read from the database.
  for (const std::string& path : std::vector<std::string>{"/play/", "/play/index.html", ranking, "/ranking"}) {
    for (const std::string encoding : {"identity", "gzip"}) {
      const std::string request = " " + path + " HTTP/1.1\r\nHost: x\r\nAccept-Encoding: " + encoding + "\r\n\r\n";
      RawConnection connection("127.0.0.1", server->port());
      connection.send("GET" + request);
      const std::string got = connection.receive(100ms);
      connection.send("HEAD" + request);
      const std::string head = connection.receive(100ms);
      const std::string what = "HEAD " + path + " (" + encoding + ")";
      ASSERT_TRUE(got.starts_with("HTTP/1.1 200")) << what << ": GET answered " << got.substr(0, 200);
      EXPECT_TRUE(head.starts_with("HTTP/1.1 200")) << what << " -> " << head;
      EXPECT_EQ(field_of(head, "Content-Length"), field_of(got, "Content-Length")) << what;
      EXPECT_EQ(field_of(head, "Content-Type"), field_of(got, "Content-Type")) << what;
      EXPECT_EQ(field_of(head, "ETag"), field_of(got, "ETag")) << what;
      EXPECT_TRUE(head.ends_with("\r\n\r\n")) << what << ": a body came with the header:\n" << head;
      // The connection reads its next request where the header ended.
      connection.send("GET" + request);
      EXPECT_EQ(connection.receive(100ms), got) << what;
    }
  }
}

TEST_F(ServerFront, AFullTableMakesRoomByClosingTheConnectionIdleLongest) {
  start({"--max-connections", "30"});
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 30; ++i) {
    idle.push_back(std::make_unique<RawConnection>("127.0.0.2", server->port()));
    idle.back()->send("GET " + ranking + " HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(idle.back()->receive(100ms).starts_with("HTTP/1.1 200")) << i;
  }
  EXPECT_EQ(server->get(ranking).json, (nlohmann::json{{"SIZE", 0}})) << "a new client finds no room";
  idle.front()->receive(500ms);
  EXPECT_TRUE(idle.front()->closed()) << "the connection idle longest makes room";
  idle.back()->send("GET " + ranking + " HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(idle.back()->receive(100ms).starts_with("HTTP/1.1 200")) << "the one idle shortest is kept";
}

TEST(AddressGroups, IPv6ClientsCountByTheirSlash64Network) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"127.0.0.2", "127.0.0.2"},
      {"::ffff:127.0.0.2", "127.0.0.2"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
  };
  for (const auto& [address, group] : cases) EXPECT_EQ(address_group(address), group) << address;
}

TEST_F(ServerFront, UnfinishedBodiesAreCappedOverAllConnectionsAndFreedWhenTheyClose) {
  start();
  std::size_t before = resident_bytes(server->pid());
  // 1,300 connections from six addresses, each 60,000 bytes into a body it never finishes:
  // 78 MB against a total of 64 MiB.
  const std::string start_of_body = "POST /pm/report_bug.php HTTP/1.1\r\nHost: x\r\nContent-Length: 65000\r\n\r\n" +
                                    std::string(60000, 'b');
  std::vector<std::unique_ptr<RawConnection>> holding;
  for (int i = 0; i < 1300; ++i) {
    holding.push_back(std::make_unique<RawConnection>("127.0.0." + std::to_string(10 + i % 6), server->port()));
    ASSERT_TRUE(holding.back()->connected()) << i;
    holding.back()->send(start_of_body);
  }
  std::this_thread::sleep_for(500ms);
  std::size_t during = resident_bytes(server->pid());
  EXPECT_EQ(server->get(ranking).json, (nlohmann::json{{"SIZE", 0}})) << "a normal client is still served";
  std::size_t refused = 0;
  for (auto& connection : holding) {
    std::string reply = connection->receive(1ms);
    if (reply.starts_with("HTTP/1.1 503")) ++refused;
  }
  EXPECT_GE(refused, 100u) << "no request was refused beyond the total";
  EXPECT_LT(during, before + 100 * 1024 * 1024) << "grew from " << before << " to " << during << " bytes";

  holding.clear();
  // The server frees each body when it sees its connection close: a busy machine takes
  // longer to get there.
  std::size_t after = resident_bytes(server->pid());
  for (int wait = 0; wait < 50 && after >= before + 24 * 1024 * 1024; ++wait) {
    std::this_thread::sleep_for(100ms);
    after = resident_bytes(server->pid());
  }
  EXPECT_LT(after, before + 24 * 1024 * 1024) << "kept " << after << " bytes after the connections closed, "
                                              << before << " before";
}

// A certificate for 127.0.0.1 in `dir`; empty when the openssl command is missing.
std::pair<std::string, std::string> make_certificate(const std::filesystem::path& dir) {
  auto cert = dir / "cert.pem";
  auto key = dir / "key.pem";
  std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                     "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                     key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) return {};
  return {cert.string(), key.string()};
}

// One full TLS handshake from `source`; true when it completed within 2 s.
bool handshake_once(SSL_CTX* context, const std::string& source, int port) {
  RawConnection connection(source, port);
  if (!connection.connected()) return false;
  timeval limit{2, 0};
  ::setsockopt(connection.descriptor(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(connection.descriptor(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  SSL* tls = SSL_new(context);
  SSL_set_fd(tls, connection.descriptor());
  bool done = SSL_connect(tls) == 1;
  SSL_free(tls);
  return done;
}

TEST_F(ServerFront, AHandshakeFloodFromOneAddressIsLimitedAndDelaysNobodyElse) {
  auto [cert, key] = make_certificate(dir.path());
  if (cert.empty()) GTEST_SKIP() << "the openssl command (scripts/bootstrap installs it) failed";
  start({"--tls-cert", cert, "--tls-key", key}, cert);

  std::signal(SIGPIPE, SIG_IGN);  // OpenSSL writes to sockets the server may have closed
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  std::atomic<bool> stop = false;
  std::atomic<int> completed = 0;
  std::vector<std::thread> flood;
  for (int t = 0; t < 8; ++t) {
    flood.emplace_back([&] {
      // At most about 300 attempts a second per thread, so that the refused ones do not use
      // up the source ports.
      while (!stop) {
        if (handshake_once(context, "127.0.0.2", server->port())) completed += 1;
        std::this_thread::sleep_for(3ms);
      }
    });
  }
  auto flood_start = Clock::now();
  Clock::duration slowest{};
  int answered = 0;
  while (Clock::now() - flood_start < 3s) {
    auto asked = Clock::now();
    if (server->get(ranking).json == nlohmann::json{{"SIZE", 0}}) ++answered;
    slowest = std::max(slowest, Clock::now() - asked);
    std::this_thread::sleep_for(50ms);
  }
  stop = true;
  for (auto& thread : flood) thread.join();
  auto flood_seconds = std::chrono::duration<double>(Clock::now() - flood_start).count();
  SSL_CTX_free(context);

  EXPECT_GE(answered, 20);
  EXPECT_LT(slowest, 500ms) << "a request waited "
                            << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms";
  // 200 a second, and a second's worth at once.
  EXPECT_LE(completed, static_cast<int>(200 * flood_seconds + 240))
      << completed << " handshakes in " << flood_seconds << " s";
  EXPECT_GT(completed, 0);
}

}  // namespace
}  // namespace pellomira::server::testing

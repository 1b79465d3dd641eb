// Holds many slow or idle connections open against a server on loopback and meanwhile
// times normal requests, each on a new connection. Half the held connections send one
// header line every 3 s and never finish their request; the other half send nothing. A held
// connection that the server closes is opened again, so the count stays up for the whole
// run. The held connections come from the source addresses 127.0.0.2 and up (at most
// 200 from each), the timed requests from 127.0.0.1.
// With HANDSHAKES a second, the server speaks TLS: the slow connections send the start of
// a handshake and then a byte every 3 s, the idle ones nothing; meanwhile full handshakes
// come at that rate from 127.0.1.2 to 127.0.1.11, and the timed requests are https.
// Usage: pellomira_server_slow_clients PORT [CONNECTIONS SECONDS TARGET [HANDSHAKES]]
// Prints one line: held connections, timed requests, answered, median, p99 and slowest.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int connections_per_address = 200;
constexpr auto probe_timeout = std::chrono::seconds(2);

// A connected socket from `source` to 127.0.0.1:`port`, or -1 after a time-out of 1 s.
int open_connection(const char* source, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    ::close(fd);
    return -1;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  pollfd wait{fd, POLLOUT, 0};
  int error = 0;
  socklen_t length = sizeof error;
  if (::poll(&wait, 1, 1000) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One request on a new connection; its time to the end of the reply, or -1 when it failed
// or took longer than the time-out.
// With `tls`, the request goes over TLS (the certificate is not checked: this is a load).
double timed_request(int port, const std::string& target, SSL_CTX* tls) {
  auto start = Clock::now();
  int fd = open_connection("127.0.0.1", port);
  if (fd < 0) return -1;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  timeval limit{static_cast<time_t>(std::chrono::seconds(probe_timeout).count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  SSL* session = nullptr;
  if (tls) {
    session = SSL_new(tls);
    SSL_set_fd(session, fd);
    if (SSL_connect(session) != 1) {
      SSL_free(session);
      ::close(fd);
      return -1;
    }
  }
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (session) {
    SSL_write(session, request.data(), static_cast<int>(request.size()));
  } else {
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  }
  std::string reply;
  char buffer[4096];
  while (Clock::now() - start < probe_timeout) {
    ssize_t n = session ? SSL_read(session, buffer, sizeof buffer) : ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  if (session) SSL_free(session);
  ::close(fd);
  bool whole = reply.starts_with("HTTP/1.1 200") && reply.find("\r\n\r\n") != std::string::npos && reply.back() == '}';
  if (!whole) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Held {
  int fd = -1;
  bool slow = false;
  std::string source;
};

}  // namespace

// `per_second` full TLS handshakes a second, spread over ten source addresses, until `stop`.
void handshake_flood(int port, int per_second, SSL_CTX* tls, const std::atomic<bool>& stop, std::atomic<int>& done) {
  auto next = Clock::now();
  for (int i = 0; !stop; ++i) {
    next += std::chrono::microseconds(1'000'000 / per_second);
    std::this_thread::sleep_until(next);
    std::string source = "127.0.1." + std::to_string(2 + i % 10);
    int fd = open_connection(source.c_str(), port);
    if (fd < 0) continue;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* session = SSL_new(tls);
    SSL_set_fd(session, fd);
    if (SSL_connect(session) == 1) done += 1;
    SSL_free(session);
    ::close(fd);
  }
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: pellomira_server_slow_clients PORT [CONNECTIONS SECONDS TARGET [HANDSHAKES]]\n");
    return 2;
  }
  const int handshakes = argc == 6 ? std::atoi(argv[5]) : 0;
  SSL_CTX* tls = handshakes > 0 ? SSL_CTX_new(TLS_client_method()) : nullptr;
  const int port = std::atoi(argv[1]);
  const int count = argc == 5 ? std::atoi(argv[2]) : 2000;
  const int seconds = argc == 5 ? std::atoi(argv[3]) : 10;
  const std::string target =
      argc == 5 ? argv[4] : "/pm/ranking/get_record.php?song_md5=0123456789abcdef0123456789abcdef";
  if (count < 0 || count > 10000 || seconds < 1 || seconds > 120 || handshakes < 0 || handshakes > 1000) {
    std::fprintf(stderr, "pellomira_server_slow_clients: at most 10000 connections, 120 s and 1000 handshakes a second\n");
    return 2;
  }
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);

  std::vector<Held> held(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    held[i].slow = i % 2 == 0;
    held[i].source = "127.0.0." + std::to_string(2 + i / connections_per_address);
  }
  auto open_held = [&](Held& h) {
    h.fd = open_connection(h.source.c_str(), port);
    if (h.fd >= 0 && h.slow) {
      // Over TLS: the header of a handshake record of 16 KB, of which nothing more comes
      // but a byte every 3 s.
      const char start[] = "GET /pm/ranking/get_ranking.php HTTP/1.1\r\n";
      const char handshake[] = {0x16, 0x03, 0x01, 0x40, 0x00};
      if (tls) {
        (void)!::send(h.fd, handshake, sizeof handshake, MSG_NOSIGNAL);
      } else {
        (void)!::send(h.fd, start, sizeof start - 1, MSG_NOSIGNAL);
      }
    }
  };
  for (auto& h : held) open_held(h);

  // Keeps the held connections going: a header line every 3 s on the slow ones, a new
  // connection for each one the server closed.
  bool stop = false;
  std::thread holder([&] {
    auto next_line = Clock::now() + std::chrono::seconds(3);
    std::vector<pollfd> waits;
    while (!stop) {
      waits.clear();
      for (auto& h : held) waits.push_back({h.fd, POLLIN, 0});
      ::poll(waits.data(), waits.size(), 100);
      for (std::size_t i = 0; i < held.size(); ++i) {
        Held& h = held[i];
        if (h.fd >= 0 && !(waits[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (h.fd >= 0) {
          char buffer[4096];
          if (::recv(h.fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) continue;  // a reply: still open
          ::close(h.fd);
        }
        open_held(h);
      }
      if (Clock::now() >= next_line) {
        next_line += std::chrono::seconds(3);
        for (auto& h : held) {
          if (h.slow && h.fd >= 0) (void)!::send(h.fd, tls ? "\x01" : "X-Slow: 1\r\n", tls ? 1 : 11, MSG_NOSIGNAL);
        }
      }
    }
  });

  std::atomic<bool> flood_stop = false;
  std::atomic<int> flood_done = 0;
  std::thread flood;
  if (tls) flood = std::thread([&] { handshake_flood(port, handshakes, tls, flood_stop, flood_done); });

  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto flood_start = Clock::now();
  int flood_before = flood_done;
  std::vector<double> times;
  int failed = 0;
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    double took = timed_request(port, target, tls);
    if (took < 0) {
      ++failed;
    } else {
      times.push_back(took);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int open_now = 0;
  for (auto& h : held) open_now += h.fd >= 0;
  double flood_rate = (flood_done - flood_before) / std::chrono::duration<double>(Clock::now() - flood_start).count();
  stop = true;
  flood_stop = true;
  holder.join();
  if (flood.joinable()) flood.join();
  for (auto& h : held) {
    if (h.fd >= 0) ::close(h.fd);
  }

  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times.empty() ? 0.0 : times[static_cast<std::size_t>(q * (times.size() - 1))]; };
  auto over_100_ms = std::count_if(times.begin(), times.end(), [](double t) { return t > 100; });
  if (tls) std::printf("TLS handshakes completed %.0f/s; ", flood_rate);
  std::printf(
      "held %d of %d, timed requests %zu: answered %zu (%ld over 100 ms), failed or over %lld ms %d; "
      "median %.2f ms, p99 %.2f ms, slowest %.2f ms\n",
      open_now, count, times.size() + failed, times.size(), static_cast<long>(over_100_ms),
      static_cast<long long>(std::chrono::milliseconds(probe_timeout).count()), failed, at(0.5), at(0.99),
      times.empty() ? 0.0 : times.back());
  if (tls) SSL_CTX_free(tls);
  return 0;
}

// The HTTP server of pellomira-server. One thread waits on every open connection with
// epoll and reads requests as they arrive; only a request that is complete, header and
// body, goes to a worker, which answers it with the routes of httplib::Server and gives the
// connection back. So a slow, idle or kept-alive connection costs a file descriptor and
// a buffer, never a worker; a request must arrive whole within a time limit, and each
// client address may hold a bounded number of connections. With a certificate and key,
// every connection speaks TLS.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "request_framing.hpp"

namespace pellomira::server {

struct ConnectionLimits {
  std::size_t workers = 128;
  std::size_t per_address = 256;        // open connections of one client address
  std::chrono::seconds request{10};     // from a request's first byte (or the connect) to its end
  std::chrono::seconds idle{5};         // a kept-alive connection waiting for its next request
  std::chrono::seconds write_stall{5};  // the client takes nothing of the answer for this long
  std::chrono::milliseconds linger{1};  // a worker waits for the next request after an answer
  std::size_t requests_per_connection = 1000;
  RequestLimits request_size;
};

class EventServer : public httplib::Server {
 public:
  explicit EventServer(ConnectionLimits limits = {});
  ~EventServer() override;

  // Both throw std::runtime_error with a message for the operator.
  void listen_on(const std::string& host, int port);
  void use_tls(const std::string& certificate_file, const std::string& key_file);
  // Runs on every request after its header is read and before it is routed.
  void set_request_setup(std::function<void(httplib::Request&)> setup) { setup_ = std::move(setup); }

  // Serves until stop_serving(); returns once the requests in progress are answered.
  void serve();
  void stop_serving();

  struct Connection;

 private:
  using Clock = std::chrono::steady_clock;

  void watch_events(int fd, int operation, std::uint32_t events);  // epoll_ctl
  void accept_all();
  void watch(std::unique_ptr<Connection> connection);
  void on_ready(int fd);
  void read_more(Connection& connection, bool& closed);
  void refuse(std::unique_ptr<Connection> connection, int status, const std::string& reason);
  void sweep(Clock::time_point now);
  void hand_to_worker(std::unique_ptr<Connection> connection);
  void work();
  void answer(std::unique_ptr<Connection> connection);
  bool next_request_arrives(Connection& connection);
  void give_back(std::unique_ptr<Connection> connection);
  void forget(std::unique_ptr<Connection> connection);

  ConnectionLimits limits_;
  std::function<void(httplib::Request&)> setup_;
  SSL_CTX* tls_ = nullptr;
  int listener_ = -1;
  int epoll_ = -1;
  int wake_ = -1;     // eventfd: connections given back, or stop
  int reserve_ = -1;  // a spare descriptor, so that accept can refuse when none are left
  std::size_t max_connections_ = 0;
  std::atomic<bool> stopping_ = false;

  // Owned by the event thread: the connections waiting for (the rest of) a request.
  std::unordered_map<int, std::unique_ptr<Connection>> waiting_;
  Clock::time_point next_sweep_;

  std::mutex addresses_mutex_;
  std::unordered_map<std::string, std::size_t> per_address_;
  std::atomic<std::size_t> open_ = 0;

  std::mutex jobs_mutex_;
  std::condition_variable jobs_ready_;
  std::deque<std::unique_ptr<Connection>> jobs_;
  std::vector<std::unique_ptr<Connection>> given_back_;
  std::vector<std::thread> workers_;
};

}  // namespace pellomira::server

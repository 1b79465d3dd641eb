// The HTTP and HTTPS front of pellomira-server, on Boost.Beast and Asio. A few threads do
// all the reading, writing and TLS handshakes; Beast's parser reads every byte of every
// request; a request goes to one of the workers only once it is complete, so a slow, idle
// or kept-alive client holds a socket and a small buffer, never a worker. The limits below
// are what an attacker on the network meets before any route runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellomira::server {

struct HttpLimits {
  std::size_t io_threads = 0;  // sockets, parsing and TLS handshakes; 0: one per core, 2 to 16
  std::size_t workers = 128;   // the routes (password hashing, database)
  // Open connections over all clients; 0: what the open-file limit leaves. When the table
  // is full, the connection that has waited longest for its next request makes room.
  std::size_t max_connections = 0;
  std::size_t per_address = 256;            // of one IPv4 address, or one IPv6 /64 network
  std::size_t handshakes_per_second = 200;  // TLS handshakes started by one address
  std::chrono::milliseconds first_request{2000};  // from the connect to the end of the first request
  std::chrono::milliseconds request{10000};       // from a later request's first byte to its end
  std::chrono::milliseconds idle{5000};           // a kept-alive connection waiting for its next request
  std::chrono::milliseconds write_stall{5000};    // the client takes nothing of an answer
  std::size_t requests_per_connection = 1000;
  std::size_t header_bytes = 16 * 1024;  // request line and header fields
  std::size_t body_bytes = 64 * 1024;    // the game sends no bodies at all
  // Bytes of unfinished requests held over all connections; a request that would pass it
  // is answered 503 and its connection closed.
  std::size_t buffered_bytes = 64 * 1024 * 1024;
};

using Params = std::multimap<std::string, std::string>;

struct HttpRequest {
  std::string method;
  std::string path;  // percent-decoded, without the query
  Params query;      // percent-decoded keys and values, '+' read as a blank
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string peer;  // the address the connection comes from

  // The value of the first header field of that name (compared without case).
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpReply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the answer is `file_length` bytes of this file from `file_offset`, and `body`
  // is not sent.
  std::optional<std::filesystem::path> file;
  std::uint64_t file_offset = 0;
  std::uint64_t file_length = 0;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// Where a route runs. A worker costs two hand-overs between threads per request; a quick
// route saves them, but it holds up the I/O thread while it runs, so it must never wait long:
// no password hashing, no database write, nothing that waits on another request.
enum class HttpWork { quick, on_worker };

class HttpServer {
 public:
  explicit HttpServer(HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Routes are matched on method and exact path, or on the start of the path for a path
  // that ends in "/*" ("/players/*" takes "/players/ANA"); set them all before serve().
  void route(const std::string& method, const std::string& path, HttpHandler handler,
             HttpWork work = HttpWork::on_worker);
  // A route of an exact path on a worker that is quick for the requests `quick` says so of
  // (what they need is at hand); `quick` itself runs on the I/O thread and must be cheap.
  void route(const std::string& method, const std::string& path, HttpHandler handler,
             std::function<bool(const HttpRequest&)> quick);
  // Lets requests to `path` have bodies of up to `bytes` (others keep the limit's
  // body_bytes). Set it before serve().
  void allow_body(const std::string& path, std::size_t bytes);
  // Makes the answer of every request that no route answers, and of the refusals of the
  // front itself (400, 404, 405, 408, 411, 413, 414, 431, 500, 503), from its status and reason.
  void set_error_reply(std::function<HttpReply(int status, const std::string& reason)> make);
  // Called after every answer, on the thread that answered.
  void set_access_log(std::function<void(const HttpRequest&, int status, std::chrono::microseconds took)> log);

  // Both throw std::runtime_error with a message for the operator.
  void use_tls(const std::string& certificate_file, const std::string& key_file);
  void listen_on(const std::string& host, int port);

  // Serves until stop_serving(); returns once the requests in progress are answered.
  void serve();
  void stop_serving();

  struct State;

 private:
  std::unique_ptr<State> state_;
  std::mutex stop_mutex_;
  std::condition_variable stopped_;
  bool stop_asked_ = false;
};

// The key under which connections of one client count against the per-address limits:
// the address itself for IPv4 (also when written as IPv4-mapped IPv6), its /64 network
// for IPv6, since one subscriber usually holds a whole /64.
std::string address_group(const std::string& address);

}  // namespace pellomira::server

#include "http/http_server.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "http/request_fields.hpp"
#include "process/log.hpp"

namespace pellomira::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The longest path and query taken; the game's longest request is far below it.
constexpr std::size_t max_target_bytes = 8192;

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string tls_errors() {
  std::string text;
  while (unsigned long code = ERR_get_error()) {
    char line[256];
    ERR_error_string_n(code, line, sizeof line);
    text += (text.empty() ? "" : "; ") + std::string(line);
  }
  return text.empty() ? "unknown TLS error" : text;
}

// The body of a served file: `length` bytes from `offset`, read in pieces as the client
// takes them.
struct FileRangeBody {
  struct value_type {
    beast::file file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  static std::uint64_t size(const value_type& body) { return body.length; }

  class writer {
   public:
    using const_buffers_type = asio::const_buffer;

    template <bool is_request, class Fields>
    writer(const http::header<is_request, Fields>&, value_type& body) : body_(body) {}

    void init(beast::error_code& ec) {
      body_.file.seek(body_.offset, ec);
      left_ = body_.length;
    }

    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
      ec = {};
      if (left_ == 0) return boost::none;
      std::size_t n = body_.file.read(buffer_, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer_, left_)), ec);
      if (ec) return boost::none;
      if (n == 0) {  // the file shrank under us
        ec = http::error::short_read;
        return boost::none;
      }
      left_ -= n;
      return std::make_pair(asio::const_buffer(buffer_, n), left_ > 0);
    }

   private:
    value_type& body_;
    std::uint64_t left_ = 0;
    char buffer_[64 * 1024];
  };
};

// A refusal of the front: the status and the reason for its "error".
struct Refusal {
  int status;
  std::string reason;
};

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

std::string address_group(const std::string& address) {
  beast::error_code ec;
  auto parsed = asio::ip::make_address(address, ec);
  if (ec) return address;
  if (parsed.is_v4()) return parsed.to_string();
  auto v6 = parsed.to_v6();
  if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
  auto bytes = v6.to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

class SessionBase;

// What every connection shares: limits, routes, the counts per address, the table of idle
// connections that may be evicted, and the total of buffered bytes.
struct HttpServer::State {
  explicit State(HttpLimits given) : limits(given) {}

  HttpLimits limits;
  struct Route {
    HttpHandler handler;
    HttpWork work;
    std::function<bool(const HttpRequest&)> quick;  // for a route on a worker: quick after all
  };
  std::map<std::pair<std::string, std::string>, Route> routes;  // by method and path
  // By method and the start of the path, for the paths that end in "/*", longest first.
  std::vector<std::pair<std::pair<std::string, std::string>, Route>> prefix_routes;
  std::map<std::string, std::size_t, std::less<>> body_limits;  // paths with a body limit of their own
  std::size_t largest_body = 0;
  std::function<HttpReply(int, const std::string&)> error_reply;
  std::function<void(const HttpRequest&, int, std::chrono::microseconds)> access_log;
  int reserve_fd = -1;  // a spare descriptor, so that accept can refuse when none are left
  std::atomic<bool> stopping = false;
  std::atomic<std::size_t> in_flight = 0;  // requests taken and not yet answered

  std::mutex table_mutex;
  std::unordered_map<std::string, std::size_t> connections;  // per address group
  // The handshakes an address group may still start now, refilled at the limit's rate; a
  // group whose bucket is full again is dropped.
  struct Bucket {
    double tokens = 0;
    Clock::time_point refilled;
  };
  std::unordered_map<std::string, Bucket> handshakes;
  std::size_t open = 0;
  // Kept-alive connections waiting for their next request, the longest waiting first.
  std::list<std::weak_ptr<SessionBase>> idle;

  std::atomic<std::size_t> buffered = 0;
  std::atomic<std::size_t> freed_since_trim = 0;

  // Declared after what the connections use, so that connections still held by pending
  // handlers are destroyed first.
  std::optional<asio::ssl::context> tls;
  asio::io_context io{static_cast<int>(limits.io_threads)};
  asio::thread_pool workers{limits.workers};
  std::optional<tcp::acceptor> acceptor;

  HttpReply error(int status, const std::string& reason) const {
    HttpReply reply = error_reply ? error_reply(status, reason) : HttpReply{};
    reply.status = status;
    return reply;
  }

  // Takes a place for a new connection of `group`; false when it must be refused.
  bool admit(const std::string& group);
  void leave(const std::string& group);
  bool may_handshake(const std::string& group);
  std::vector<std::shared_ptr<SessionBase>> take_idle();

  void accept_next();
  void start_tls_when_spoken_to(tcp::socket socket, std::string peer, Clock::time_point deadline);
  void refuse_without_descriptor();
  void returned_memory(std::size_t bytes);
};

// One connection; the stream is plain TCP or TLS over it.
class SessionBase : public std::enable_shared_from_this<SessionBase> {
 public:
  virtual ~SessionBase() = default;
  virtual void evict() = 0;
  std::list<std::weak_ptr<SessionBase>>::iterator idle_place;
  bool in_idle_table = false;  // guarded by the state's table mutex
};

namespace {

template <class Stream>
class Session final : public SessionBase {
 public:
  // `first_deadline`: the connection's first request must have arrived whole by then.
  Session(HttpServer::State* state, Stream stream, std::string peer, Clock::time_point first_deadline)
      : state_(state),
        stream_(std::move(stream)),
        peer_(std::move(peer)),
        group_(address_group(peer_)),
        first_deadline_(first_deadline) {}

  ~Session() override {
    release_buffered();
    leave_idle_table();
    state_->leave(group_);
    // Freed first, so that a trim it sets off hands back these buffers too.
    const std::size_t held = buffer_.capacity() + (parser_ ? parser_->get().body().capacity() : 0);
    parser_.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
    state_->returned_memory(held);
  }

  void start() {
    if constexpr (is_tls) {
      socket().expires_at(first_deadline_);
      // The handshake starts with the client's first bytes; only then does it count against
      // the address's handshakes, so that a connection that sends nothing costs no token.
      socket().async_read_some(buffer_.prepare(4096), [self = shared()](beast::error_code ec, std::size_t n) {
        if (ec) return;
        self->buffer_.commit(n);
        if (!self->state_->may_handshake(self->group_)) return;  // dropped: the client sees the connection end
        self->stream_.async_handshake(asio::ssl::stream_base::server, self->buffer_.data(),
                                      // (callable with the error alone too: Beast's check of
                                      // this handler names the signature without the count)
                                      [self](beast::error_code ec, std::size_t used = 0) {
                                        // Bytes past the handshake in that first read could only be
                                        // early data, which the game never sends.
                                        if (used != self->buffer_.size()) return;
                                        self->buffer_.consume(used);
                                        self->handshaken(ec);
                                      });
      });
    } else {
      read_request();
    }
  }

  // Closes a kept-alive connection to make room for a new client.
  void evict() override {
    asio::post(stream_.get_executor(), [self = shared()] {
      if (self->waiting_) socket_of(self->stream_).socket().close();
    });
  }

 private:
  static constexpr bool is_tls = !std::is_same_v<Stream, beast::tcp_stream>;

  static beast::tcp_stream& socket_of(Stream& stream) { return beast::get_lowest_layer(stream); }
  beast::tcp_stream& socket() { return socket_of(stream_); }
  std::shared_ptr<Session> shared() { return std::static_pointer_cast<Session>(shared_from_this()); }

  void handshaken(beast::error_code ec) {
    if (ec) return;  // a client that does not speak TLS, or gave up: nothing to answer
    read_request();
  }

  // Reads end at a deadline of their own rather than the stream's, which would close the
  // socket: a request that does not arrive in time is still answered 408.
  void set_read_deadline(Clock::time_point when) {
    socket().expires_never();
    timed_out_ = false;
    read_timer_.expires_at(when);
    read_timer_.async_wait([weak = weak_from_this(), deadline = ++deadlines_](beast::error_code ec) {
      auto self = std::static_pointer_cast<Session>(weak.lock());
      // A deadline replaced or ended after it fired, but before this ran, is no longer ours.
      if (ec || !self || deadline != self->deadlines_) return;
      self->timed_out_ = true;
      beast::error_code ignored;
      self->socket().socket().cancel(ignored);
    });
  }

  void read_request() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(state_->limits.header_bytes));
    // The body's limit for its path is checked once the header is read.
    parser_->body_limit(std::max(state_->limits.body_bytes, state_->largest_body));
    header_checked_ = false;
    header_bytes_ = 0;
    request_started_ = false;
    if (answered_ == 0) {
      set_read_deadline(first_deadline_);
    } else {
      if (buffer_.size() == 0) {
        set_read_deadline(Clock::now() + state_->limits.idle);
        enter_idle_table();
      } else {
        start_request_clock();  // the next request came with the last one
      }
    }
    read_more();
  }

  void read_more() {
    http::async_read_some(stream_, buffer_, *parser_, [self = shared()](beast::error_code ec, std::size_t parsed) {
      if (!self->parser_->is_header_done() || !self->header_checked_) self->header_bytes_ += parsed;
      self->on_read(ec);
    });
  }

  void end_read_deadline() {
    ++deadlines_;
    read_timer_.cancel();
  }

  void start_request_clock() {
    request_started_ = true;
    if (answered_ > 0) set_read_deadline(Clock::now() + state_->limits.request);
  }

  void on_read(beast::error_code ec) {
    if (ec == asio::error::operation_aborted && timed_out_) ec = beast::error::timeout;
    if (waiting_) leave_idle_table();
    if (!request_started_ && (buffer_.size() > 0 || parser_->got_some())) start_request_clock();
    if (!count_buffered()) {
      return refuse({503, "the server is busy; try again in a moment"});
    }
    if (ec) return read_failed(ec);
    // Beast limits the request line and the fields each; the limit is for both together.
    std::size_t header_so_far = header_bytes_ + (parser_->is_header_done() ? 0 : buffer_.size());
    if (header_so_far > state_->limits.header_bytes + 4) return refuse({431, "the request header is too long"});
    if (parser_->is_header_done() && !header_checked_) {
      header_checked_ = true;
      if (parser_->get().count(http::field::transfer_encoding) > 0) {
        return refuse({411, "a request body needs a Content-Length"});
      }
      if (parser_->get().target().size() > max_target_bytes) return refuse({414, "the request target is too long"});
      const std::size_t allowed = body_limit_of(parser_->get().target());
      if (parser_->content_length() && *parser_->content_length() > allowed) {
        return refuse({413, too_long_body(allowed)});
      }
    }
    if (!parser_->is_done()) return read_more();
    release_buffered();
    end_read_deadline();
    dispatch();
  }

  void read_failed(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::operation_aborted ||
        ec == asio::error::connection_reset || ec == asio::ssl::error::stream_truncated) {
      return;  // the client went away (or was evicted)
    }
    if (ec == beast::error::timeout) {
      if (request_started_) return refuse({408, "the request did not arrive in time"});
      return;  // nothing asked, nothing to answer
    }
    if (ec == http::error::header_limit) return refuse({431, "the request header is too long"});
    if (ec == http::error::body_limit) return refuse({413, too_long_body(body_limit_of(parser_->get().target()))});
    if (ec == http::error::bad_content_length && content_length_overflows()) {
      return refuse({413, too_long_body(state_->limits.body_bytes)});
    }
    if (ec == http::error::bad_content_length || ec == http::error::multiple_content_length) {
      return refuse({400, "the Content-Length is not one whole number"});
    }
    if (ec.category() == beast::error_code(http::error::end_of_stream).category()) {
      return refuse({400, "the request is malformed (" + ec.message() + ")"});
    }
    // Any other failure of the socket or of TLS: the connection is gone.
  }

  std::string too_long_body(std::size_t allowed) const {
    return "the request body is longer than " + std::to_string(allowed) + " bytes";
  }

  std::size_t body_limit_of(std::string_view target) const {
    auto found = state_->body_limits.find(target.substr(0, target.find('?')));
    return found == state_->body_limits.end() ? state_->limits.body_bytes : found->second;
  }

  // Beast refuses a Content-Length too large for 64 bits as malformed; it is a request too
  // large to take, and says so. The field is among the unparsed bytes of the header.
  bool content_length_overflows() const {
    std::string_view text(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    while (!text.empty()) {
      std::string_view line = text.substr(0, text.find("\r\n"));
      text.remove_prefix(std::min(text.size(), line.size() + 2));
      if (line.size() < 16 || !same_name(line.substr(0, 15), "content-length:")) continue;
      std::string_view value = line.substr(15);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      return value.size() > 19 && value.find_first_not_of("0123456789") == std::string_view::npos;
    }
    return false;
  }

  // Charges what this unfinished request holds to the server's total; false when the total
  // would pass its limit.
  bool count_buffered() {
    std::size_t holding = buffer_.size() + (parser_ ? parser_->get().body().size() : 0);
    if (holding > counted_) {
      std::size_t more = holding - counted_;
      std::size_t total = state_->buffered.fetch_add(more) + more;
      counted_ = holding;
      if (total > state_->limits.buffered_bytes) return false;
    } else {
      state_->buffered.fetch_sub(counted_ - holding);
      counted_ = holding;
    }
    return true;
  }

  void release_buffered() {
    state_->buffered.fetch_sub(counted_);
    counted_ = 0;
  }

  void enter_idle_table() {
    std::lock_guard lock(state_->table_mutex);
    waiting_ = true;
    idle_place = state_->idle.insert(state_->idle.end(), weak_from_this());
    in_idle_table = true;
  }

  void leave_idle_table() {
    std::lock_guard lock(state_->table_mutex);
    waiting_ = false;
    if (in_idle_table) state_->idle.erase(idle_place);
    in_idle_table = false;
  }

  HttpRequest take_request() {
    auto message = parser_->release();
    HttpRequest request;
    request.method = std::string(message.method_string());
    std::string_view target = message.target();
    std::size_t mark = target.find('?');
    request.path = percent_decode(target.substr(0, mark), false);
    if (mark != std::string_view::npos) request.query = parse_query(target.substr(mark + 1));
    for (const auto& field : message) request.headers.emplace_back(field.name_string(), field.value());
    request.body = std::move(message.body());
    request.peer = peer_;
    keep_alive_ = message.keep_alive();
    version_ = message.version();
    head_only_ = request.method == "HEAD";
    return request;
  }

  // A quick route is answered here, on the I/O thread; any other runs on a worker, and its
  // answer is written back on this connection's strand.
  void dispatch() {
    auto request = std::make_shared<HttpRequest>(take_request());
    const HttpServer::State::Route* route = find_route(*request);
    answering_ = true;
    state_->in_flight += 1;
    if (!route || route->work == HttpWork::quick || (route->quick && route->quick(*request))) {
      return write_reply(answer(route, *request), false);
    }
    asio::post(state_->workers, [self = shared(), route, request] {
      HttpReply reply = self->answer(route, *request);
      asio::post(self->stream_.get_executor(),
                 [self, reply = std::move(reply)]() mutable { self->write_reply(std::move(reply), false); });
    });
  }

  // HEAD runs the GET route of the path; only the answer's header is sent.
  const HttpServer::State::Route* find_route(const HttpRequest& request) const {
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    auto found = state_->routes.find({method, request.path});
    if (found != state_->routes.end()) return &found->second;
    for (const auto& [key, route] : state_->prefix_routes) {
      if (key.first == method && request.path.starts_with(key.second)) return &route;
    }
    return nullptr;
  }

  // Runs the route, or makes the answer for a request that none takes; logs it.
  HttpReply answer(const HttpServer::State::Route* route, const HttpRequest& request) {
    auto started = Clock::now();
    HttpReply reply = route ? run(*route, request) : no_route(request);
    if (state_->access_log) {
      state_->access_log(request, reply.status,
                         std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started));
    }
    return reply;
  }

  HttpReply no_route(const HttpRequest& request) const {
    for (const auto& [key, route] : state_->routes) {
      if (key.second == request.path) return state_->error(405, "this path does not take " + request.method);
    }
    for (const auto& [key, route] : state_->prefix_routes) {
      if (request.path.starts_with(key.second)) return state_->error(405, "this path does not take " + request.method);
    }
    return state_->error(404, "not on this server");
  }

  HttpReply run(const HttpServer::State::Route& route, const HttpRequest& request) const {
    try {
      return route.handler(request);
    } catch (const std::exception& e) {
      report_error(printable(request.path) + ": " + e.what());
    } catch (...) {
      report_error(printable(request.path) + ": unknown failure");
    }
    return state_->error(500, "internal server error");
  }

  void refuse(Refusal refusal) {
    release_buffered();
    end_read_deadline();
    HttpReply reply = state_->error(refusal.status, refusal.reason);
    if (state_->access_log) {
      HttpRequest request;
      request.peer = peer_;
      request.method = "-";
      request.path = "-";
      if (parser_ && parser_->is_header_done()) {
        request.method = std::string(parser_->get().method_string());
        std::string_view target = parser_->get().target();
        request.path = percent_decode(target.substr(0, target.find('?')), false);
      }
      state_->access_log(request, refusal.status, {});
    }
    // What the refused request holds is dropped now, not when the connection ends.
    const std::size_t held = parser_ ? buffer_.capacity() + parser_->get().body().capacity() : 0;
    parser_.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
    if (held > 0) state_->returned_memory(held);
    write_reply(std::move(reply), true);
  }

  template <class Body>
  void fill_header(http::response<Body>& response, const HttpReply& reply, bool close) {
    response.result(static_cast<unsigned>(reply.status));
    response.version(version_ == 10 ? 10 : 11);
    if (!reply.content_type.empty()) response.set(http::field::content_type, reply.content_type);
    for (const auto& [name, value] : reply.headers) response.insert(name, value);
    response.keep_alive(!close);
  }

  void write_reply(HttpReply reply, bool refused) {
    answered_ += 1;
    bool close = refused || !keep_alive_ || state_->stopping || answered_ >= state_->limits.requests_per_connection;
    socket().expires_after(state_->limits.write_stall);
    if (reply.file) {
      beast::error_code ec;
      FileRangeBody::value_type body;
      body.file.open(reply.file->c_str(), beast::file_mode::scan, ec);
      if (!ec) {
        body.offset = reply.file_offset;
        body.length = reply.file_length;
        if (head_only_) return send_header(reply, body.length, close, refused);
        auto response = std::make_shared<http::response<FileRangeBody>>();
        fill_header(*response, reply, close);
        response->body() = std::move(body);
        response->prepare_payload();
        return send(response, close, refused);
      }
      report_error(reply.file->string() + ": cannot be read: " + ec.message());
      reply = state_->error(404, "not on this server");
    }
    if (head_only_) return send_header(reply, reply.body.size(), close, refused);
    auto response = std::make_shared<http::response<http::string_body>>();
    fill_header(*response, reply, close);
    response->body() = std::move(reply.body);
    response->prepare_payload();
    send(response, close, refused);
  }

  // The answer to a HEAD: the header GET would send, its Content-Length that of the body
  // left out.
  void send_header(const HttpReply& reply, std::uint64_t body_length, bool close, bool refused) {
    auto response = std::make_shared<http::response<http::empty_body>>();
    fill_header(*response, reply, close);
    response->content_length(body_length);
    send(response, close, refused);
  }

  template <class Response>
  void send(std::shared_ptr<Response> response, bool close, bool refused) {
    http::async_write(stream_, *response,
                      [self = shared(), response, close, refused](beast::error_code ec, std::size_t) {
                        if (self->answering_) {
                          self->answering_ = false;
                          self->state_->in_flight -= 1;
                        }
                        if (ec) return;
                        if (close) return self->finish(refused);
                        self->read_request();
                      });
  }

  // Ends the connection after its last answer. After a refusal, what the client still sends
  // is read and dropped for a moment, so that closing does not reset the connection before
  // the client has read the answer.
  void finish(bool refused) {
    beast::error_code ignored;
    if constexpr (is_tls) {
      socket().expires_after(std::chrono::seconds(1));
      stream_.async_shutdown([self = shared()](beast::error_code) {});
      return;
    } else {
      socket().socket().shutdown(tcp::socket::shutdown_send, ignored);
      if (!refused) return;
      socket().expires_after(std::chrono::seconds(2));
      drain();
    }
  }

  void drain() {
    socket().async_read_some(asio::buffer(drain_buffer_), [self = shared()](beast::error_code ec, std::size_t) {
      if (!ec) self->drain();
    });
  }

  HttpServer::State* state_;
  Stream stream_;
  std::string peer_;
  std::string group_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  asio::steady_timer read_timer_{stream_.get_executor()};
  Clock::time_point first_deadline_;  // the first request ends by then, handshake included
  bool timed_out_ = false;
  std::uint64_t deadlines_ = 0;  // counts the read deadlines set and ended
  std::size_t header_bytes_ = 0;  // of the request being read, as far as parsed
  std::size_t counted_ = 0;  // bytes charged to the server's total of buffered bytes
  std::size_t answered_ = 0;
  bool header_checked_ = false;
  bool request_started_ = false;
  bool waiting_ = false;  // kept alive, between two requests
  bool answering_ = false;  // a worker has the request; counted in the state's in_flight
  bool keep_alive_ = true;
  bool head_only_ = false;  // the request being answered is a HEAD
  unsigned version_ = 11;
  char drain_buffer_[4096];
};

}  // namespace

bool HttpServer::State::admit(const std::string& group) {
  std::shared_ptr<SessionBase> evicted;
  {
    std::lock_guard lock(table_mutex);
    std::size_t& count = connections[group];
    if (count >= limits.per_address) return false;
    if (open >= limits.max_connections) {
      // Full: the connection that has waited longest for its next request makes room.
      while (!idle.empty() && !evicted) {
        evicted = idle.front().lock();
        if (evicted) evicted->in_idle_table = false;
        idle.pop_front();
      }
      if (!evicted) {
        if (count == 0) connections.erase(group);
        return false;
      }
    }
    ++count;
    ++open;
  }
  if (evicted) evicted->evict();
  return true;
}

void HttpServer::State::leave(const std::string& group) {
  std::lock_guard lock(table_mutex);
  auto found = connections.find(group);
  if (found != connections.end() && --found->second == 0) connections.erase(found);
  --open;
}

// A token bucket per address group: `handshakes_per_second`, up to a second's worth at once.
bool HttpServer::State::may_handshake(const std::string& group) {
  const double rate = static_cast<double>(limits.handshakes_per_second);
  auto now = Clock::now();
  auto refill = [&](Bucket& bucket) {
    double seconds = std::chrono::duration<double>(now - bucket.refilled).count();
    bucket.tokens = std::min(rate, bucket.tokens + seconds * rate);
    bucket.refilled = now;
  };
  std::lock_guard lock(table_mutex);
  if (handshakes.size() > 4096) {
    for (auto entry = handshakes.begin(); entry != handshakes.end();) {
      refill(entry->second);
      entry = entry->second.tokens >= rate ? handshakes.erase(entry) : std::next(entry);
    }
  }
  auto [found, fresh] = handshakes.try_emplace(group, Bucket{rate, now});
  Bucket& bucket = found->second;
  if (!fresh) refill(bucket);
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

// glibc keeps freed memory in its arenas; after many buffers are freed, and when a burst is
// over (no unfinished request holds anything), it is handed back to the system so that a
// burst of connections leaves no lasting footprint.
void HttpServer::State::returned_memory(std::size_t bytes) {
  constexpr std::size_t trim_after = 16 * 1024 * 1024, trim_when_idle_after = 1024 * 1024;
  const std::size_t freed = freed_since_trim.fetch_add(bytes) + bytes;
  if (freed >= trim_after || (freed >= trim_when_idle_after && buffered.load() == 0)) {
    freed_since_trim = 0;
    ::malloc_trim(0);
  }
}

void HttpServer::State::refuse_without_descriptor() {
  // Out of descriptors: take the waiting client with the spare one and close it at once,
  // or it would wake the acceptor for ever.
  if (reserve_fd < 0) return;
  ::close(reserve_fd);
  int refused = ::accept(acceptor->native_handle(), nullptr, nullptr);
  if (refused >= 0) ::close(refused);
  reserve_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// TLS takes some 70 KB per connection: a connection gets it only once the client has sent
// something, so that connections that stay silent hold no more than a socket.
void HttpServer::State::start_tls_when_spoken_to(tcp::socket socket, std::string peer, Clock::time_point deadline) {
  struct Waiting {
    Waiting(State& state, tcp::socket given, std::string from)
        : state(state), socket(std::move(given)), timer(socket.get_executor()), peer(std::move(from)) {}
    ~Waiting() {
      if (!handed_over) state.leave(address_group(peer));
    }
    State& state;
    tcp::socket socket;
    asio::steady_timer timer;
    std::string peer;
    bool handed_over = false;
  };
  auto waiting = std::make_shared<Waiting>(*this, std::move(socket), std::move(peer));
  waiting->timer.expires_at(deadline);
  waiting->timer.async_wait([waiting](beast::error_code ec) {
    beast::error_code ignored;
    if (!ec) waiting->socket.close(ignored);
  });
  waiting->socket.async_wait(tcp::socket::wait_read, [this, waiting, deadline](beast::error_code ec) {
    waiting->timer.cancel();
    if (ec) return;
    using TlsStream = beast::ssl_stream<beast::tcp_stream>;
    waiting->handed_over = true;
    std::make_shared<Session<TlsStream>>(this, TlsStream(beast::tcp_stream(std::move(waiting->socket)), *tls),
                                         waiting->peer, deadline)
        ->start();
  });
}

void HttpServer::State::accept_next() {
  acceptor->async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (stopping) return;
    if (ec) {
      if (ec == asio::error::no_descriptors) refuse_without_descriptor();
      return accept_next();
    }
    beast::error_code ignored;
    auto remote = socket.remote_endpoint(ignored);
    std::string peer = remote.address().to_string();
    if (ignored || !admit(address_group(peer))) return accept_next();  // closed as it goes
    socket.set_option(tcp::no_delay(true), ignored);
    auto deadline = Clock::now() + limits.first_request;
    if (tls) {
      start_tls_when_spoken_to(std::move(socket), std::move(peer), deadline);
    } else {
      std::make_shared<Session<beast::tcp_stream>>(this, beast::tcp_stream(std::move(socket)), peer, deadline)
          ->start();
    }
    accept_next();
  });
}

std::vector<std::shared_ptr<SessionBase>> HttpServer::State::take_idle() {
  std::vector<std::shared_ptr<SessionBase>> taken;
  std::lock_guard lock(table_mutex);
  for (auto& waiting : idle) {
    if (auto session = waiting.lock()) {
      session->in_idle_table = false;
      taken.push_back(std::move(session));
    }
  }
  idle.clear();
  return taken;
}

HttpServer::HttpServer(HttpLimits limits) {
  // Every open connection is a descriptor: take all the system allows.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
  }
  // Room for the database, the logs, the content files and the workers' own needs.
  constexpr std::size_t reserved = 256;
  std::size_t allowed = files.rlim_cur > reserved * 2 ? files.rlim_cur - reserved : files.rlim_cur / 2;
  if (limits.max_connections == 0 || limits.max_connections > allowed) limits.max_connections = allowed;
  if (limits.io_threads == 0) limits.io_threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 16);
  limits.workers = std::max<std::size_t>(1, limits.workers);
  state_ = std::make_unique<State>(limits);
  state_->reserve_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

HttpServer::~HttpServer() {
  if (state_ && state_->reserve_fd >= 0) ::close(state_->reserve_fd);
}

void HttpServer::route(const std::string& method, const std::string& path, HttpHandler handler, HttpWork work) {
  if (path.size() >= 2 && path.ends_with("/*")) {
    auto& prefixes = state_->prefix_routes;
    prefixes.push_back({{method, path.substr(0, path.size() - 1)}, {std::move(handler), work, {}}});
    std::stable_sort(prefixes.begin(), prefixes.end(),
                     [](const auto& a, const auto& b) { return a.first.second.size() > b.first.second.size(); });
    return;
  }
  state_->routes[{method, path}] = {std::move(handler), work, {}};
}

void HttpServer::route(const std::string& method, const std::string& path, HttpHandler handler,
                       std::function<bool(const HttpRequest&)> quick) {
  route(method, path, std::move(handler), HttpWork::on_worker);
  state_->routes.at({method, path}).quick = std::move(quick);
}

void HttpServer::allow_body(const std::string& path, std::size_t bytes) {
  state_->body_limits[path] = bytes;
  state_->largest_body = std::max(state_->largest_body, bytes);
}

void HttpServer::set_error_reply(std::function<HttpReply(int status, const std::string& reason)> make) {
  state_->error_reply = std::move(make);
}

void HttpServer::set_access_log(
    std::function<void(const HttpRequest&, int status, std::chrono::microseconds took)> log) {
  state_->access_log = std::move(log);
}

void HttpServer::use_tls(const std::string& certificate_file, const std::string& key_file) {
  state_->tls.emplace(asio::ssl::context::tls_server);
  SSL_CTX* context = state_->tls->native_handle();
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS);
  ERR_clear_error();
  if (SSL_CTX_use_certificate_chain_file(context, certificate_file.c_str()) != 1) {
    throw std::runtime_error("--tls-cert " + certificate_file + ": " + tls_errors());
  }
  if (SSL_CTX_use_PrivateKey_file(context, key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context) != 1) {
    throw std::runtime_error("--tls-key " + key_file + " cannot be read or is not the private key of --tls-cert " +
                             certificate_file + ": " + tls_errors());
  }
}

void HttpServer::listen_on(const std::string& host, int port) {
  std::string where = host + ":" + std::to_string(port);
  beast::error_code ec;
  tcp::resolver resolver(state_->io);
  auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec) throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
  std::string failure = "no address";
  for (const auto& entry : found) {
    tcp::acceptor acceptor(state_->io);
    if (acceptor.open(entry.endpoint().protocol(), ec) || acceptor.set_option(tcp::acceptor::reuse_address(true), ec) ||
        acceptor.bind(entry.endpoint(), ec) || acceptor.listen(asio::socket_base::max_listen_connections, ec)) {
      failure = ec.message();
      continue;
    }
    state_->acceptor.emplace(std::move(acceptor));
    return;
  }
  throw std::runtime_error("cannot listen on " + where + ": " + failure);
}

void HttpServer::serve() {
  State& state = *state_;
  state.accept_next();
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < state.limits.io_threads; ++i) threads.emplace_back([&state] { state.io.run(); });
  {
    // Wait for the stop, then for the answers already being made.
    std::unique_lock lock(stop_mutex_);
    stopped_.wait(lock, [this] { return stop_asked_; });
  }
  asio::post(state.io, [&state] {
    beast::error_code ignored;
    state.acceptor->close(ignored);
    for (auto& session : state.take_idle()) session->evict();
  });
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (state.in_flight > 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  state.io.stop();
  for (auto& thread : threads) thread.join();
  state.workers.join();
}

void HttpServer::stop_serving() {
  state_->stopping = true;
  {
    std::lock_guard lock(stop_mutex_);
    stop_asked_ = true;
  }
  stopped_.notify_all();
}

}  // namespace pellomira::server

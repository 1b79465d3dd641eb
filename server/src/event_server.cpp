/*
 * Serves HTTP, with or without TLS, using one event loop for the waiting connections and a pool of
 * workers for complete requests. The loop accepts, shakes hands and reads until frame_request
 * finds a whole request, then queues the connection; a worker answers it and gives it back through
 * given_back_ and the wake_ descriptor. A connection moves by unique_ptr, so one side owns it at a
 * time and its fields need no lock. jobs_mutex_ guards the two queues, addresses_mutex_ the
 * connection counts. listen_on, and use_tls if wanted, must come before serve.
 */
#include "event_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "log.hpp"

namespace pellomira::server {

// One client's socket, its TLS state and the bytes received but not yet answered, which may
// include the start of a later request. Destroying it closes the socket but leaves the counts per
// address alone, so a counted connection must end through forget.
struct EventServer::Connection {
  enum class State { handshake, reading, closing };

  int fd = -1;
  SSL* tls = nullptr;
  State state = State::reading;
  std::string received;
  // Checked by sweep, and only while the connection is among the waiting ones.
  Clock::time_point deadline;
  bool peer_done = false;  // the client sent its last byte
  std::size_t answered = 0;
  std::string address;
  int port = 0;
  std::string local_address;
  int local_port = 0;

  ~Connection() {
    if (tls) {
      // Sends the TLS close notice without waiting for the client's, so it must come before the
      // socket is closed.
      SSL_shutdown(tls);
      SSL_free(tls);
    }
    if (fd >= 0) ::close(fd);
  }

  // Reads what has arrived without waiting: bytes read, 0 at the end, -1 when nothing
  // is there yet, -2 on an error.
  ssize_t read_some(char* buffer, std::size_t size) {
    if (!tls) return plain_result(::recv(fd, buffer, size, 0));
    // SSL_get_error also looks at this thread's error queue; an entry left by another connection
    // would make this one seem broken.
    ERR_clear_error();
    bool wants_read;
    return tls_result(SSL_read(tls, buffer, static_cast<int>(size)), wants_read);
  }

  // Writes without waiting: bytes written, -1 when the socket takes nothing now, -2 on
  // an error. `wants_read` tells a TLS connection that must read before it can write.
  ssize_t write_some(const char* data, std::size_t size, bool& wants_read) {
    wants_read = false;
    // MSG_NOSIGNAL turns a write to a vanished client into an error instead of a SIGPIPE that
    // would end the process.
    if (!tls) return plain_result(::send(fd, data, size, MSG_NOSIGNAL));
    ERR_clear_error();
    return tls_result(SSL_write(tls, data, static_cast<int>(size)), wants_read);
  }

 private:
  static ssize_t plain_result(ssize_t n) {
    if (n >= 0) return n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
  }

  // Translates OpenSSL's results into those of plain_result. The client's close notice becomes 0,
  // like the end of a plain connection; other failures become -2.
  ssize_t tls_result(int n, bool& wants_read) {
    if (n > 0) return n;
    int error = SSL_get_error(tls, n);
    wants_read = error == SSL_ERROR_WANT_READ;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return -1;
    return error == SSL_ERROR_ZERO_RETURN ? 0 : -2;
  }
};

namespace {

using Clock = std::chrono::steady_clock;

// Empties this thread's OpenSSL error queue, oldest entry first, and joins the texts with "; ".
std::string tls_errors() {
  std::string text;
  while (unsigned long code = ERR_get_error()) {
    char line[256];
    ERR_error_string_n(code, line, sizeof line);
    text += (text.empty() ? "" : "; ") + std::string(line);
  }
  return text.empty() ? "unknown TLS error" : text;
}

// For a family other than IPv4 and IPv6 the text becomes empty and the port keeps its value.
void address_of(const sockaddr_storage& address, std::string& text, int& port) {
  char host[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
    port = ntohs(v6.sin6_port);
  }
  text = host;
}

// The request handed to httplib: the bytes of one complete request, already received,
// and the connection to write the answer to.
class RequestStream final : public httplib::Stream {
 public:
  RequestStream(EventServer::Connection& connection, std::size_t length, std::chrono::seconds stall)
      : connection_(connection), length_(length), stall_(stall) {}

  bool is_readable() const override { return read_ < length_; }

  bool is_writable() const override { return wait_for(POLLOUT); }

  ssize_t read(char* ptr, std::size_t size) override {
    // Stops at the end of this request, even when `received` already holds part of the next. With
    // a length of 300 and 500 bytes received, the library gets 300 and then 0.
    std::size_t n = std::min(size, length_ - read_);
    std::memcpy(ptr, connection_.received.data() + read_, n);
    read_ += n;
    return static_cast<ssize_t>(n);
  }

  // Gives up when the client takes nothing for `stall_`.
  ssize_t write(const char* ptr, std::size_t size) override {
    std::size_t written = 0;
    // Repeats until everything is written. When the socket takes nothing, it waits for the
    // direction the connection needs and offers the same bytes again. The time limit starts anew
    // with each wait, so a slow client that keeps taking data is not cut off.
    while (written < size) {
      bool wants_read = false;
      ssize_t n = connection_.write_some(ptr + written, size - written, wants_read);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      } else if (n != -1 || !wait_for(wants_read ? POLLIN : POLLOUT)) {  // closed or failed
        return -1;
      }
    }
    return static_cast<ssize_t>(written);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = connection_.address;
    port = connection_.port;
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = connection_.local_address;
    port = connection_.local_port;
  }

  socket_t socket() const override { return connection_.fd; }

 private:
  // False after `stall_` without the event or on a socket error. A signal restarts the wait at its
  // full length.
  bool wait_for(short events) const {
    pollfd wait{connection_.fd, events, 0};
    int ms = static_cast<int>(std::chrono::milliseconds(stall_).count());
    int ready;
    do {
      ready = ::poll(&wait, 1, ms);
    } while (ready < 0 && errno == EINTR);
    return ready == 1 && !(wait.revents & (POLLERR | POLLNVAL));
  }

  EventServer::Connection& connection_;
  std::size_t length_;
  std::size_t read_ = 0;
  std::chrono::seconds stall_;
};

const char* status_text(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

std::string refusal_reply(int status, const std::string& reason) {
  std::string body = nlohmann::json{{"return", 0}, {"error", reason}}.dump();
  std::string text = status_text(status);
  return "HTTP/1.1 " + std::to_string(status) + " " + text +
         "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

}  // namespace

EventServer::EventServer(ConnectionLimits limits) : limits_(limits) {
  // Every open connection is a descriptor: take all the system allows.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
  }
  // Room for the database, the logs, the content files and the workers' own needs.
  std::size_t reserved = 256;
  // A limit of 1024 descriptors leaves 1024 - 256 = 768 for connections. At 512 or less half is
  // used, so that a small limit is not eaten up by the reserve.
  max_connections_ = files.rlim_cur > reserved * 2 ? files.rlim_cur - reserved : files.rlim_cur / 2;
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  // Non-blocking, so that reading it cannot hold up the event loop.
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // A spare descriptor that accept_all gives up when the process has run out of them.
  reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (epoll_ < 0 || wake_ < 0)
    throw std::runtime_error(std::string("cannot set up the event loop: ") + std::strerror(errno));
  watch_events(wake_, EPOLL_CTL_ADD, EPOLLIN);
}

EventServer::~EventServer() {
  waiting_.clear();
  jobs_.clear();
  given_back_.clear();
  // serve sets listener_ to -1 once it has closed it, so it is not closed a second time here.
  for (int fd : {listener_, epoll_, wake_, reserve_}) {
    if (fd >= 0) ::close(fd);
  }
  if (tls_) SSL_CTX_free(tls_);
}

void EventServer::listen_on(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
    throw std::runtime_error("cannot listen on " + host + ":" + service + ": " + ::gai_strerror(error));
  }
  std::string failure = "no address";
  // Tries the addresses of the host in turn and keeps the first that can be bound. If none can,
  // the message carries the last error of bind or listen.
  for (addrinfo* at = found; at && listener_ < 0; at = at->ai_next) {
    // Non-blocking, because accept_all calls accept until nothing is left and must then return to
    // the loop.
    int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A backlog as deep as the system allows: a burst of reconnects waits in the queue
    // instead of in TCP's retransmission timer.
    if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
      listener_ = fd;
    } else {
      // Read before close, which could change errno.
      failure = std::strerror(errno);
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listener_ < 0) throw std::runtime_error("cannot listen on " + host + ":" + service + ": " + failure);
  svr_sock_ = listener_;  // the library stops sending content once this is invalid
  watch_events(listener_, EPOLL_CTL_ADD, EPOLLIN);
}

void EventServer::use_tls(const std::string& certificate_file, const std::string& key_file) {
  tls_ = SSL_CTX_new(TLS_server_method());
  if (!tls_) throw std::runtime_error("cannot set up TLS: " + tls_errors());
  SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
  // Partial writes let SSL_write return after some of the data, and a moving buffer lets a retry
  // pass the same data from another place. Released buffers save memory on connections that are
  // idle.
  SSL_CTX_set_mode(tls_,
                   SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
  if (SSL_CTX_use_certificate_chain_file(tls_, certificate_file.c_str()) != 1) {
    throw std::runtime_error("--tls-cert " + certificate_file + ": " + tls_errors());
  }
  // The key is compared with the certificate loaded just before, so the certificate has to come
  // first.
  if (SSL_CTX_use_PrivateKey_file(tls_, key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(tls_) != 1) {
    throw std::runtime_error("--tls-key " + key_file + " cannot be read or is not the private key of --tls-cert " +
                             certificate_file + ": " + tls_errors());
  }
}

// The event carries only the descriptor; on_ready finds the connection by it. Events are
// level-triggered, so bytes left unread are reported again.
void EventServer::watch_events(int fd, int operation, std::uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  ::epoll_ctl(epoll_, operation, fd, &event);
}

// The flag must be set before the write, so that the loop sees it when it wakes. serve itself
// wakes the workers later.
void EventServer::stop_serving() {
  stopping_ = true;
  std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

void EventServer::serve() {
  for (std::size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });
  epoll_event events[256];
  while (!stopping_) {
    // Returns after 250 ms at the latest, so that deadlines are checked even when no client sends.
    int ready = ::epoll_wait(epoll_, events, 256, 250);
    for (int i = 0; i < ready; ++i) {
      int fd = events[i].data.fd;
      if (fd == listener_) {
        accept_all();
      } else if (fd == wake_) {
        // Reading resets the counter to 0. One wake-up may stand for several returned connections,
        // so the whole list is taken.
        std::uint64_t count;
        (void)!::read(wake_, &count, sizeof count);
        std::vector<std::unique_ptr<Connection>> back;
        {
          std::lock_guard lock(jobs_mutex_);
          // Only the swap happens under the lock: watch may find a complete request and call
          // hand_to_worker, which locks jobs_mutex_ itself.
          back.swap(given_back_);
        }
        for (auto& connection : back) watch(std::move(connection));
      } else {
        on_ready(fd);
      }
    }
    auto now = Clock::now();
    // On a busy server the loop turns far more often than this, so sweeps are kept at least 250 ms
    // apart.
    if (now >= next_sweep_) {
      next_sweep_ = now + std::chrono::milliseconds(250);
      sweep(now);
    }
  }
  // Stop: no new connections, none of the waiting ones; the workers finish theirs.
  ::close(listener_);
  listener_ = -1;
  std::vector<std::unique_ptr<Connection>> idle;
  for (auto& [fd, connection] : waiting_) idle.push_back(std::move(connection));
  waiting_.clear();
  for (auto& connection : idle) forget(std::move(connection));
  {
    std::lock_guard lock(jobs_mutex_);  // no worker may miss the stop between check and wait
  }
  jobs_ready_.notify_all();
  // Workers return only once jobs_ is empty, so requests already queued are still answered.
  for (auto& worker : workers_) worker.join();
  workers_.clear();
  // Made invalid only after the workers have ended, since the library would otherwise stop sending
  // their answers.
  svr_sock_ = INVALID_SOCKET;
  std::lock_guard lock(jobs_mutex_);
  // Connections that workers gave back after the loop had last looked.
  for (auto& connection : given_back_) forget(std::move(connection));
  given_back_.clear();
}

void EventServer::accept_all() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // The call was interrupted, or this client left before it was accepted; others may still be
      // in the queue.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && reserve_ >= 0) {
        // Out of descriptors: take the waiting client with the spare one and close
        // it at once, or it would wake this loop for ever.
        ::close(reserve_);
        int refused = ::accept(listener_, nullptr, nullptr);
        if (refused >= 0) ::close(refused);
        reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        continue;
      }
      return;  // EAGAIN: all taken
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    address_of(peer, connection->address, connection->port);
    sockaddr_storage local{};
    length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
      address_of(local, connection->local_address, connection->local_port);
    }
    {
      std::lock_guard lock(addresses_mutex_);
      // Looking up an unknown address creates an entry with 0. It is erased again on refusal, so
      // the map keeps only addresses with open connections.
      std::size_t& count = per_address_[connection->address];
      if (count >= limits_.per_address || open_ >= max_connections_) {
        if (count == 0) per_address_.erase(connection->address);
        continue;  // closed by the destructor; the client sees the connection end
      }
      ++count;
      ++open_;
    }
    // Without TCP_NODELAY the last small piece of an answer could wait for the client to
    // acknowledge the piece before.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (tls_) {
      connection->tls = SSL_new(tls_);
      if (!connection->tls || SSL_set_fd(connection->tls, fd) != 1) {
        report_error("cannot start TLS on a connection: " + tls_errors());
        // The connection has been counted by now, so it must go through forget rather than just be
        // destroyed.
        forget(std::move(connection));
        continue;
      }
      connection->state = Connection::State::handshake;
    }
    // Covers the TLS handshake and the wait for the first bytes; read_more starts it anew when
    // they arrive.
    connection->deadline = Clock::now() + limits_.request;
    watch(std::move(connection));
  }
}

// Adds the connection to the waiting ones and reads what is there already (a TLS
// connection may hold decrypted bytes that epoll cannot see).
void EventServer::watch(std::unique_ptr<Connection> connection) {
  int fd = connection->fd;
  watch_events(fd, EPOLL_CTL_ADD, EPOLLIN);
  waiting_[fd] = std::move(connection);
  // This may pass the connection to a worker or close it, so nothing may use it afterwards.
  on_ready(fd);
}

// Takes a waiting connection as far as it goes without blocking: through the handshake, then
// reading, then to a worker, a refusal or the end. If the request is still incomplete, the
// connection stays where it is.
void EventServer::on_ready(int fd) {
  auto found = waiting_.find(fd);
  if (found == waiting_.end()) return;
  Connection& connection = *found->second;
  // Removes the connection from epoll and from waiting_ before it goes elsewhere, so the loop does
  // not touch a socket that a worker uses. It invalidates `found` and can run only once per call.
  auto take = [&] {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    auto owned = std::move(found->second);
    waiting_.erase(found);
    return owned;
  };

  if (connection.state == Connection::State::handshake) {
    ERR_clear_error();
    int done = SSL_accept(connection.tls);
    if (done != 1) {
      int error = SSL_get_error(connection.tls, done);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        // A handshake may need to write as well as read, so epoll waits for whichever is needed
        // now. Once it is done the interest goes back to EPOLLIN, since a writable socket would
        // wake the loop continually.
        watch_events(fd, EPOLL_CTL_MOD, error == SSL_ERROR_WANT_WRITE ? EPOLLOUT : EPOLLIN);
        return;
      }
      // A client that does not speak TLS, or a failed handshake: nothing to answer.
      SSL_free(connection.tls);
      // Cleared so that the destructor neither sends a close notice on a failed handshake nor
      // frees the object again.
      connection.tls = nullptr;
      forget(take());
      return;
    }
    connection.state = Connection::State::reading;
    watch_events(fd, EPOLL_CTL_MOD, EPOLLIN);
  }

  bool closed = false;
  read_more(connection, closed);
  // The refusal has been sent; the connection stays until the client closes it or sweep ends it.
  if (connection.state == Connection::State::closing) {
    if (closed) forget(take());
    return;
  }
  // Looked at before `closed`, so a client that sends a whole request and then ends its side still
  // gets the answer.
  Framing framing = frame_request(connection.received, limits_.request_size);
  if (framing.kind == Framing::Kind::complete) {
    hand_to_worker(take());
  } else if (framing.kind == Framing::Kind::refused) {
    refuse(take(), framing.status, framing.reason);
  } else if (closed) {
    forget(take());
  }
}

// Reads until nothing more is there, but never more than the largest request allows.
void EventServer::read_more(Connection& connection, bool& closed) {
  const std::size_t most = limits_.request_size.header_bytes + limits_.request_size.body_bytes + 4;
  char buffer[16 * 1024];
  for (;;) {
    bool closing = connection.state == Connection::State::closing;
    // Checked before each read, so `received` can exceed `most` by no more than one buffer of 16
    // KiB.
    if (!closing && connection.received.size() > most) return;
    ssize_t n = connection.read_some(buffer, sizeof buffer);
    if (n == -1) return;
    // The end of the data and an error are treated alike: nothing more will come.
    if (n <= 0) {
      closed = true;
      connection.peer_done = true;
      return;
    }
    if (closing) continue;  // the rest of a refused request: read and dropped
    // The first bytes of a request start its time limit, so the idle time before them does not
    // count against it.
    if (connection.received.empty()) connection.deadline = Clock::now() + limits_.request;
    connection.received.append(buffer, static_cast<std::size_t>(n));
  }
}

// Answers a request that will not be served, then reads and drops what the client still
// sends for a moment, so that closing does not reset the connection before the client
// has the answer.
void EventServer::refuse(std::unique_ptr<Connection> connection, int status, const std::string& reason) {
  std::string reply = refusal_reply(status, reason);
  bool wants_read = false;
  // Tried just once, because the event loop must not wait for a client that takes nothing.
  connection->write_some(reply.data(), reply.size(), wants_read);
  // Ends the sending side, so the client sees the end of the answer while its own bytes can still
  // be read. TLS is left out because the destructor still has a close notice to send.
  if (!connection->tls) ::shutdown(connection->fd, SHUT_WR);
  connection->state = Connection::State::closing;
  connection->received.clear();
  connection->deadline = Clock::now() + std::chrono::seconds(2);
  int fd = connection->fd;
  // The callers have already taken the connection out of epoll, hence ADD and not MOD.
  watch_events(fd, EPOLL_CTL_ADD, EPOLLIN);
  waiting_[fd] = std::move(connection);
}

void EventServer::sweep(Clock::time_point now) {
  // Collected first, because the second loop erases from waiting_ and refuse puts connections back
  // into it.
  std::vector<int> late;
  for (const auto& [fd, connection] : waiting_) {
    if (now >= connection->deadline) late.push_back(fd);
  }
  for (int fd : late) {
    auto found = waiting_.find(fd);
    auto connection = std::move(found->second);
    waiting_.erase(found);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    // Only a client that has sent part of a request is told that it was too slow. Silent clients,
    // unfinished handshakes and already refused connections are just closed.
    bool started = connection->state != Connection::State::closing && !connection->received.empty();
    if (started) {
      refuse(std::move(connection), 408, "the request did not arrive in time");
    } else {
      forget(std::move(connection));
    }
  }
}

void EventServer::hand_to_worker(std::unique_ptr<Connection> connection) {
  {
    std::lock_guard lock(jobs_mutex_);
    jobs_.push_back(std::move(connection));
  }
  // Notified after the lock is released, so the woken worker does not have to wait for it.
  jobs_ready_.notify_one();
}

void EventServer::work() {
  for (;;) {
    std::unique_ptr<Connection> connection;
    {
      std::unique_lock lock(jobs_mutex_);
      jobs_ready_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      // An empty queue here means that the server is stopping; as long as jobs remain they are
      // taken first.
      if (jobs_.empty()) return;
      connection = std::move(jobs_.front());
      jobs_.pop_front();
    }
    answer(std::move(connection));
  }
}

// Answers every complete request the connection holds, then gives it back to the event
// loop to wait for the next one, or closes it.
void EventServer::answer(std::unique_ptr<Connection> connection) {
  for (;;) {
    Framing framing = frame_request(connection->received, limits_.request_size);
    if (framing.kind != Framing::Kind::complete) break;
    connection->answered += 1;
    // Passed to the library as its sign to close after this answer. With a limit of 100 requests,
    // the hundredth is the last.
    bool last = connection->answered >= limits_.requests_per_connection || stopping_ || connection->peer_done;
    bool client_closes = false;
    bool written = false;
    {
      // The stream reads straight from `received`, so it must be finished before the answered
      // bytes are erased below.
      RequestStream stream(*connection, framing.length, limits_.write_stall);
      try {
        // If this throws, `written` stays false and the connection is closed: part of an answer
        // may be out already, and another could not follow it.
        written = process_request(stream, last, client_closes, setup_);
      } catch (const std::exception& e) {
        report_error("a request failed while it was answered: " + std::string(e.what()));
      }
    }
    // Removes only the answered request; bytes of the next one stay for the next round.
    connection->received.erase(0, framing.length);
    if (!written || last || client_closes) {
      forget(std::move(connection));
      return;
    }
    // A busy client sends its next request at once: wait a moment for it here rather
    // than pass the connection through the event loop for every request.
    if (connection->received.empty() && !next_request_arrives(*connection)) break;
  }
  // A request that has begun to arrive gets the request limit, an empty connection the idle limit.
  connection->deadline = Clock::now() + (connection->received.empty() ? limits_.idle : limits_.request);
  give_back(std::move(connection));
}

bool EventServer::next_request_arrives(Connection& connection) {
  // Bytes that OpenSSL has already decrypted are invisible to poll, which would wait although they
  // are there.
  bool pending = connection.tls && SSL_pending(connection.tls) > 0;
  if (!pending) {
    pollfd wait{connection.fd, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(limits_.linger.count())) != 1) return false;
  }
  bool closed = false;
  read_more(connection, closed);
  // On false nothing is lost: what was read stays in `received`, and the event loop looks at it
  // again, even when the client has closed its side.
  return !closed && frame_request(connection.received, limits_.request_size).kind == Framing::Kind::complete;
}

// Only the event loop's thread uses waiting_, so a worker leaves the connection in a list. It is
// added before the wake-up, so the loop finds it when it looks.
void EventServer::give_back(std::unique_ptr<Connection> connection) {
  {
    std::lock_guard lock(jobs_mutex_);
    given_back_.push_back(std::move(connection));
  }
  std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

// Ends a connection that accept_all has counted and takes back its counts; a null pointer is
// ignored. Both the loop and the workers call it, hence the lock.
void EventServer::forget(std::unique_ptr<Connection> connection) {
  if (!connection) return;
  std::lock_guard lock(addresses_mutex_);
  auto found = per_address_.find(connection->address);
  if (found != per_address_.end() && --found->second == 0) per_address_.erase(found);
  --open_;
  // Closed while the lock is still held, so that when accept_all sees the lower count the
  // descriptor is free as well.
  connection.reset();
}

}  // namespace pellomira::server

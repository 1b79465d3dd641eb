#include "storage/change_feed.hpp"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "process/log.hpp"
#include "storage/database.hpp"

namespace pellomira::server {

ChangeFeed::Subscription ChangeFeed::subscribe(std::function<void()> drop) {
  std::lock_guard lock(mutex_);
  subscribers_.push_back(std::move(drop));
  return Subscription(this, std::prev(subscribers_.end()));
}

ChangeFeed::Subscription::~Subscription() {
  if (!feed_) return;
  std::lock_guard lock(feed_->mutex_);
  feed_->subscribers_.erase(at_);
}

void ChangeFeed::deliver() {
  std::lock_guard lock(mutex_);
  for (const auto& drop : subscribers_) drop();
}

namespace {

class LocalChangeFeed final : public ChangeFeed {
 public:
  void announce() override { deliver(); }
};

// The channel every server process of one database speaks on.
constexpr const char* channel = "pellomira_changes";

class PostgresChangeFeed final : public ChangeFeed {
 public:
  explicit PostgresChangeFeed(std::string url) : url_(std::move(url)), wake_(::eventfd(0, EFD_CLOEXEC)) {
    if (std::string error = open_listener(); !error.empty()) {
      ::close(wake_);
      throw DatabaseError("cannot listen for the other server processes' changes: " + error);
    }
    thread_ = std::thread([this] { listen(); });
  }

  ~PostgresChangeFeed() override {
    stopping_ = true;
    wake();
    thread_.join();
    if (listener_) PQfinish(listener_);
    ::close(wake_);
  }

  // Here at once; the others when the listener's thread has sent the notification, which
  // PostgreSQL passes to every listener, this process's own included (a second drop costs
  // one read). Changes that come while one is being sent go out as one.
  void announce() override {
    deliver();
    pending_ = true;
    wake();
  }

 private:
  void wake() {
    std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }

  // Empty when the listener is connected and listening, else why not.
  std::string open_listener() {
    if (listener_) PQfinish(listener_);
    listener_ = PQconnectdb(url_.c_str());
    if (PQstatus(listener_) == CONNECTION_OK && run(std::string("LISTEN ") + channel)) return {};
    std::string error = PQerrorMessage(listener_);
    PQfinish(listener_);
    listener_ = nullptr;
    return error.empty() ? "no answer" : error;
  }

  bool run(const std::string& statement) {
    PGresult* result = PQexec(listener_, statement.c_str());
    bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return done;
  }

  // Waits up to `timeout_ms` (-1: no limit) for a wake-up or the listener's socket.
  void wait(int timeout_ms) {
    pollfd waits[2] = {{wake_, POLLIN, 0}, {listener_ ? PQsocket(listener_) : -1, POLLIN, 0}};
    ::poll(waits, listener_ ? 2 : 1, timeout_ms);
    if (waits[0].revents & POLLIN) {
      std::uint64_t count = 0;
      (void)!::read(wake_, &count, sizeof count);
    }
  }

  void lose_listener(const std::string& why) {
    report_error("lost the connection that hears the other server processes' changes: " + why);
    PQfinish(listener_);
    listener_ = nullptr;
  }

  void listen() {
    bool reported = false;
    while (!stopping_) {
      if (!listener_) {
        wait(1000);
        if (stopping_) return;
        if (std::string error = open_listener(); !error.empty()) {
          if (!reported) report_error("cannot listen for the other server processes' changes, trying again: " + error);
          reported = true;
          continue;
        }
        reported = false;
        report_error("listening for the other server processes' changes again");
        deliver();  // whatever changed while nobody listened
      }
      if (pending_.exchange(false) && !run(std::string("NOTIFY ") + channel)) {
        lose_listener(PQerrorMessage(listener_));
        continue;
      }
      bool changed = false;
      if (!PQconsumeInput(listener_)) {
        lose_listener(PQerrorMessage(listener_));
        continue;
      }
      while (PGnotify* notice = PQnotifies(listener_)) {
        changed = true;
        PQfreemem(notice);
      }
      if (changed) deliver();
      if (!pending_) wait(-1);
    }
  }

  const std::string url_;
  const int wake_;
  std::atomic<bool> stopping_ = false, pending_ = false;
  PGconn* listener_ = nullptr;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ChangeFeed> local_change_feed() { return std::make_unique<LocalChangeFeed>(); }

std::unique_ptr<ChangeFeed> postgresql_change_feed(const std::string& url) {
  return std::make_unique<PostgresChangeFeed>(url);
}

}  // namespace pellomira::server

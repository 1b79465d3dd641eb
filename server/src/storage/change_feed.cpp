#include "storage/change_feed.hpp"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <sstream>
#include <vector>
#include <thread>
#include <utility>

#include "process/log.hpp"
#include "storage/database.hpp"

namespace pellomira::server {

ChangeFeed::Subscription ChangeFeed::subscribe(Drop drop) {
  std::lock_guard lock(mutex_);
  subscribers_.push_back(std::move(drop));
  return Subscription(this, std::prev(subscribers_.end()));
}

ChangeFeed::Subscription::~Subscription() {
  if (!feed_) return;
  std::lock_guard lock(feed_->mutex_);
  feed_->subscribers_.erase(at_);
}

void ChangeFeed::deliver(const std::string& what) {
  std::lock_guard lock(mutex_);
  for (const auto& drop : subscribers_) drop(what);
}

namespace {

class LocalChangeFeed final : public ChangeFeed {
 public:
  void announce(const std::string& what) override { deliver(what); }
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
  // PostgreSQL passes to every listener (this process's own is skipped). Changes that come
  // while one is being sent go out together, as few notifications as their size allows;
  // too many at once go out as one change of anything.
  void announce(const std::string& what) override {
    deliver(what);
    {
      std::lock_guard lock(pending_mutex_);
      if (what.empty() || what.find('\n') != std::string::npos || pending_.size() >= max_pending) {
        pending_ = {std::string()};
      } else if (pending_.empty() || !pending_.front().empty()) {
        pending_.push_back(what);
      }
    }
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

  // NOTIFY with what changed as its payload, passed as a parameter.
  bool notify(const std::string& what) {
    const char* values[] = {channel, what.c_str()};
    PGresult* result = PQexecParams(listener_, "SELECT pg_notify($1, $2)", 2, nullptr, values, nullptr, nullptr, 0);
    bool done = PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    return done;
  }

  // The pending changes as the payloads of notifications, one change a line.
  std::vector<std::string> take_pending() {
    std::vector<std::string> pending;
    {
      std::lock_guard lock(pending_mutex_);
      pending.swap(pending_);
    }
    std::vector<std::string> payloads;
    for (const std::string& what : pending) {
      if (what.empty()) return {std::string()};
      if (payloads.empty() || payloads.back().size() + 1 + what.size() > max_payload) {
        payloads.push_back(what);
      } else {
        payloads.back() += "\n" + what;
      }
    }
    return payloads;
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
          deliver({});  // deaf to the others meanwhile: what is kept lasts a second at most
          continue;
        }
        reported = false;
        report_error("listening for the other server processes' changes again");
        deliver({});  // whatever changed while nobody listened
      }
      bool sent = true;
      for (const std::string& what : take_pending()) sent = sent && notify(what);
      if (!sent) {
        lose_listener(PQerrorMessage(listener_));
        continue;
      }
      if (!PQconsumeInput(listener_)) {
        lose_listener(PQerrorMessage(listener_));
        continue;
      }
      std::vector<std::string> changes;
      const int own = PQbackendPID(listener_);
      while (PGnotify* notice = PQnotifies(listener_)) {
        if (notice->be_pid != own) {
          std::istringstream lines(notice->extra ? notice->extra : "");
          std::string what;
          bool any = true;
          while (std::getline(lines, what)) {
            changes.push_back(what);
            any = false;
          }
          if (any) changes.push_back({});
        }
        PQfreemem(notice);
      }
      if (std::find(changes.begin(), changes.end(), std::string()) != changes.end()) changes = {std::string()};
      for (const std::string& what : changes) deliver(what);
      if (!has_pending()) wait(-1);
    }
  }

  bool has_pending() {
    std::lock_guard lock(pending_mutex_);
    return !pending_.empty();
  }

  const std::string url_;
  const int wake_;
  static constexpr std::size_t max_pending = 4096;
  static constexpr std::size_t max_payload = 7900;  // PostgreSQL takes up to 8000 bytes
  std::atomic<bool> stopping_ = false;
  std::mutex pending_mutex_;
  std::vector<std::string> pending_;  // changes not yet sent to the others; "" for anything
  PGconn* listener_ = nullptr;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ChangeFeed> local_change_feed() { return std::make_unique<LocalChangeFeed>(); }

std::unique_ptr<ChangeFeed> postgresql_change_feed(const std::string& url) {
  return std::make_unique<PostgresChangeFeed>(url);
}

}  // namespace pellomira::server

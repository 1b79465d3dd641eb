/*
 * Opens a connection for the engine that the URL's prefix names, and lends a fixed set of them to
 * threads. acquire() moves one out of idle_ into a Lease, blocking while none is idle, and ~Lease
 * puts it back and wakes one waiter. On SQLite a writer first locks writer_ and only then waits
 * for a connection.
 */
#include "storage/database.hpp"

namespace pellomira::server {

Transaction::~Transaction() {
  if (!done_) {
    try {
      connection_.rollback();
    } catch (const DatabaseError&) {
      // The connection reports its own failure on next use.
    }
  }
}

void Transaction::commit() {
  connection_.commit();
  // Set only once the commit has returned: if it throws, the destructor still rolls back.
  done_ = true;
}

std::unique_ptr<Connection> open_connection(const std::string& url) {
  if (url.starts_with("sqlite:")) {
    std::string path = url.substr(7);
    if (path.empty()) throw DatabaseError("--db sqlite:PATH needs a file path");
    return open_sqlite(path);
  }
  if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
    return open_postgresql(url);
  }
  throw DatabaseError("unknown database URL \"" + url.substr(0, url.find(':')) +
                      ":...\": use sqlite:PATH or postgresql://...");
}

ConnectionPool::ConnectionPool(const std::string& url, std::size_t size) : one_writer_(url.starts_with("sqlite:")) {
  for (std::size_t i = 0; i < size; ++i) idle_.push_back(open_connection(url));
}

ConnectionPool::Lease ConnectionPool::acquire() {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [this] { return !idle_.empty(); });
  auto connection = std::move(idle_.back());
  idle_.pop_back();
  return Lease(*this, std::move(connection));
}

ConnectionPool::Lease ConnectionPool::acquire_for_writing() {
  std::unique_lock turn(writer_, std::defer_lock);
  if (one_writer_) turn.lock();
  Lease lease = acquire();
  // Let go with the lease's members, after ~Lease has put the connection back.
  lease.writing_ = std::move(turn);
  return lease;
}

ConnectionPool::Lease::~Lease() {
  // A lease that was moved from holds nothing to return.
  if (!connection_) return;
  {
    std::lock_guard lock(pool_->mutex_);
    pool_->idle_.push_back(std::move(connection_));
  }
  pool_->available_.notify_one();
}

}  // namespace pellomira::server

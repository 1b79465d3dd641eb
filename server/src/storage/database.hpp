// One connection to the server's database, whichever engine holds it, and a pool of them.
// The game service (service/) writes its SQL once with "?" placeholders; each engine binds
// the values as parameters, never by pasting them into the statement.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace pellomira::server {

using Value = std::variant<std::monostate, std::int64_t, std::string>;
using Row = std::vector<std::optional<std::string>>;

struct QueryResult {
  std::vector<Row> rows;
  std::int64_t changed = 0;  // rows inserted, updated or deleted
};

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A UNIQUE constraint refused the change: the caller decides what the clash means.
class UniqueViolation : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

enum class Dialect { sqlite, postgresql };

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Dialect dialect() const = 0;
  virtual QueryResult query(const std::string& sql, const std::vector<Value>& params = {}) = 0;
  // Runs several statements without parameters (migrations).
  virtual void execute_script(const std::string& sql) = 0;
  // Starts a transaction that will write; on SQLite it takes the write lock at once so
  // that two writers queue on the busy timeout instead of failing half-way.
  virtual void begin_write() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
};

// Rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) { connection_.begin_write(); }
  ~Transaction();
  void commit();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

 private:
  Connection& connection_;
  bool done_ = false;
};

// `url` is "sqlite:PATH" or "postgresql://..." (also "postgres://...").
std::unique_ptr<Connection> open_connection(const std::string& url);
std::unique_ptr<Connection> open_sqlite(const std::string& path);
std::unique_ptr<Connection> open_postgresql(const std::string& conninfo);

// A fixed set of connections shared by the request threads.
class ConnectionPool {
 public:
  ConnectionPool(const std::string& url, std::size_t size);

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
        : pool_(&pool), connection_(std::move(connection)) {}
    Lease(Lease&& other) noexcept = default;
    ~Lease();
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

   private:
    friend class ConnectionPool;
    ConnectionPool* pool_;
    std::unique_ptr<Connection> connection_;
    std::unique_lock<std::mutex> writing_;  // the pool's writer's turn, when it has one
  };

  Lease acquire();
  // A connection for a transaction that writes. SQLite lets one writer at a time into its
  // file, and the others would wait for it holding a connection each, sleeping between
  // tries: here they wait their turn before they take one, so the readers always find a
  // connection free. PostgreSQL's writers go on at once.
  Lease acquire_for_writing();

 private:
  const bool one_writer_;
  std::mutex writer_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace pellomira::server

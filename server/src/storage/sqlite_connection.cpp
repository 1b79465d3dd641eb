// The embedded engine: one file, write-ahead log, one writer at a time. Every commit is
// flushed to the log before the reply leaves, so an acknowledged change survives a crash.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <mutex>
#include <unordered_map>

#include "storage/database.hpp"

namespace pellomira::server {
namespace {

constexpr int busy_timeout_ms = 10000;

// SQLite counts its memory under one lock shared by every connection of the process,
// taken on each allocation; with many request threads reading at once they queue on it.
// Nothing here reads those counts.
void configure_sqlite_once() {
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    configure_sqlite_once();
    // The file holds the password hashes and the e-mail addresses: made readable by its
    // owner only. SQLite gives its log files the same permissions.
    if (path != ":memory:") {
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DatabaseError("cannot open SQLite database " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busy_timeout_ms);
    // Reads through a mapping of the file rather than a copy per page read: the web pages
    // visit many rows spread over a large file, and each connection's own page cache is small.
    execute_script(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA mmap_size=1073741824;");
  }

  ~SqliteConnection() override {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  Dialect dialect() const override { return Dialect::sqlite; }

  QueryResult query(const std::string& sql, const std::vector<Value>& params) override {
    sqlite3_stmt* statement = prepared(sql);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (std::size_t i = 0; i < params.size(); ++i) {
      int index = static_cast<int>(i) + 1;
      const Value& value = params[i];
      if (auto* number = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(statement, index, *number);
      } else if (auto* text = std::get_if<std::string>(&value)) {
        // The values outlive the statement's run: bound without a copy.
        sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
      } else {
        sqlite3_bind_null(statement, index);
      }
    }
    QueryResult result;
    int columns = sqlite3_column_count(statement);
    for (;;) {
      int rc = sqlite3_step(statement);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        sqlite3_reset(statement);
        fail(rc, "query failed");
      }
      Row row;
      row.reserve(columns);
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_INTEGER) {
          // Written here as SQLite would write it, without it making a text copy first.
          char digits[24];
          auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(statement, c)).ptr;
          row.emplace_back(std::string(digits, end));
          continue;
        }
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
        if (text) {
          row.emplace_back(std::string(text, sqlite3_column_bytes(statement, c)));
        } else {
          row.emplace_back(std::nullopt);
        }
      }
      result.rows.push_back(std::move(row));
    }
    result.changed = sqlite3_changes(db_);
    sqlite3_reset(statement);
    return result;
  }

  void execute_script(const std::string& sql) override {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      std::string message = error ? error : sqlite3_errstr(rc);
      sqlite3_free(error);
      throw DatabaseError("SQLite: " + message);
    }
  }

  void begin_write() override { execute_script("BEGIN IMMEDIATE"); }
  void commit() override { execute_script("COMMIT"); }
  void rollback() override { execute_script("ROLLBACK"); }

 private:
  sqlite3_stmt* prepared(const std::string& sql) {
    if (auto found = statements_.find(sql); found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                                nullptr);
    if (rc != SQLITE_OK) fail(rc, "cannot prepare statement");
    statements_.emplace(sql, statement);
    return statement;
  }

  [[noreturn]] void fail(int rc, const std::string& what) {
    std::string message = "SQLite: " + what + ": " + sqlite3_errmsg(db_);
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
      throw UniqueViolation(message);
    }
    throw DatabaseError(message);
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Connection> open_sqlite(const std::string& path) { return std::make_unique<SqliteConnection>(path); }

}  // namespace pellomira::server

// PostgreSQL through libpq, for deployments where several server processes share one
// database. Statements are prepared once per connection and run with bound parameters.
#include <libpq-fe.h>

#include <unordered_map>

#include "storage/database.hpp"

namespace pellomira::server {
namespace {

// "?" placeholders become "$1", "$2", ...; the statements contain no literal "?".
std::string numbered_placeholders(const std::string& sql) {
  std::string out;
  int next = 1;
  for (char c : sql) {
    if (c == '?') {
      // The numbers count from 1, so "a = ? AND b = ?" becomes "a = $1 AND b = $2" and params[0]
      // is bound to $1.
      out += '$' + std::to_string(next++);
    } else {
      out += c;
    }
  }
  return out;
}

// Owns one libpq connection and the names of the statements prepared on it. Neither is locked, so
// one thread at a time may use an object.
class PostgresConnection final : public Connection {
 public:
  explicit PostgresConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
      // Copied first, because the text belongs to the connection that PQfinish frees. The
      // destructor does not run when a constructor throws, so the connection is closed here.
      std::string message = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw DatabaseError("cannot connect to PostgreSQL: " + message);
    }
    execute_script("SET client_min_messages TO warning");
  }

  ~PostgresConnection() override { PQfinish(conn_); }

  Dialect dialect() const override { return Dialect::postgresql; }

  QueryResult query(const std::string& sql, const std::vector<Value>& params) override {
    reconnect_if_lost();
    const std::string& name = prepared(sql);
    // Sized up front because values points into these strings: growing the vector would move them
    // and could leave dangling pointers.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (auto* number = std::get_if<std::int64_t>(&params[i])) {
        texts[i] = std::to_string(*number);
        values[i] = texts[i].c_str();
      } else if (auto* text = std::get_if<std::string>(&params[i])) {
        values[i] = text->c_str();
      }
    }
    PGresult* res =
        PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
    check(res, "query failed");
    QueryResult result;
    int rows = PQntuples(res);
    int columns = PQnfields(res);
    for (int r = 0; r < rows; ++r) {
      Row row;
      for (int c = 0; c < columns; ++c) {
        // PQgetvalue gives an empty string for NULL, so only this test tells the two apart.
        if (PQgetisnull(res, r, c)) {
          row.emplace_back(std::nullopt);
        } else {
          row.emplace_back(std::string(PQgetvalue(res, r, c), PQgetlength(res, r, c)));
        }
      }
      result.rows.push_back(std::move(row));
    }
    const char* changed = PQcmdTuples(res);
    // An UPDATE of three rows gives "3"; a statement without a count gives "", on which std::stoll
    // would throw. The text lives in res, so it is read before PQclear.
    result.changed = changed && *changed ? std::stoll(changed) : 0;
    PQclear(res);
    return result;
  }

  void execute_script(const std::string& sql) override {
    reconnect_if_lost();
    PQclear(check(PQexec(conn_, sql.c_str()), "statement failed"));
  }

  void begin_write() override { execute_script("BEGIN"); }
  void commit() override { execute_script("COMMIT"); }
  void rollback() override { execute_script("ROLLBACK"); }

 private:
  // A connection dropped by the database (restart, fail-over) is opened again before the
  // next statement; its prepared statements went with it.
  void reconnect_if_lost() {
    // PQstatus reports what libpq last noticed and asks the server nothing, so the statement that
    // meets a dropped connection still fails and a later one reconnects.
    if (PQstatus(conn_) == CONNECTION_OK) return;
    PQreset(conn_);
    statements_.clear();
    if (PQstatus(conn_) != CONNECTION_OK) {
      throw DatabaseError(std::string("lost the PostgreSQL connection: ") + PQerrorMessage(conn_));
    }
  }

  const std::string& prepared(const std::string& sql) {
    if (auto found = statements_.find(sql); found != statements_.end()) return found->second;
    // Entries are removed only all together, so the count gives an unused name: s0, then s1. A
    // failed prepare throws before the emplace, and its name is taken again.
    std::string name = "s" + std::to_string(statements_.size());
    PQclear(check(PQprepare(conn_, name.c_str(), numbered_placeholders(sql).c_str(), 0, nullptr),
                  "cannot prepare statement"));
    return statements_.emplace(sql, name).first->second;
  }

  // Throws for a failed result, after freeing it; hands back a successful one.
  PGresult* check(PGresult* res, const std::string& what) {
    // A null res reads as PGRES_FATAL_ERROR, so it takes the failure path with the connection's
    // own message.
    ExecStatusType status = PQresultStatus(res);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return res;
    std::string message = "PostgreSQL: " + what + ": " + (res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    // Settled before PQclear, since state points into res.
    bool unique = state && std::string(state) == "23505";
    PQclear(res);
    if (unique) throw UniqueViolation(message);
    throw DatabaseError(message);
  }

  PGconn* conn_;
  std::unordered_map<std::string, std::string> statements_;
};

}  // namespace

std::unique_ptr<Connection> open_postgresql(const std::string& conninfo) {
  return std::make_unique<PostgresConnection>(conninfo);
}

}  // namespace pellomira::server

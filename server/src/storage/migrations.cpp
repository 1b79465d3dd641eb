#include "storage/migrations.hpp"

#include <chrono>
#include <string>

namespace pellomira::server {
namespace {

struct Migration {
  int version;
  const char* sql;
};

// The throttles' and quotas' counts and the accounts' known login addresses, for server
// processes that share a PostgreSQL database (storage/limit_store.cpp); with SQLite they stay
// empty. Times in milliseconds of the database's clock.
constexpr const char* shared_limits = R"(
CREATE TABLE login_throttles (
    throttle_key TEXT PRIMARY KEY,
    failures BIGINT NOT NULL,
    failed_at BIGINT NOT NULL,
    next_allowed_at BIGINT NOT NULL,
    under_way BIGINT NOT NULL,
    started_at BIGINT NOT NULL
);
CREATE TABLE request_quotas (
    quota_key TEXT PRIMARY KEY,
    used BIGINT NOT NULL,
    ends_at BIGINT NOT NULL
);
CREATE TABLE login_addresses (
    player TEXT NOT NULL,
    client TEXT NOT NULL,
    logged_in_at BIGINT NOT NULL,
    PRIMARY KEY (player, client)
);
)";

// Append new steps at the end; never edit a step that has been released.
// "@ID@" stands for the dialect's auto-numbered key column; SQLite gives BIGINT columns
// its integer affinity, so the rest of each step is the same for both engines.
const Migration migrations[] = {
    {1, R"(
CREATE TABLE players (
    id @ID@,
    player TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    lastname TEXT NOT NULL,
    pass_hash TEXT NOT NULL,
    temp_hash TEXT,
    temp_expires BIGINT,
    country BIGINT NOT NULL DEFAULT 0,
    avatar BIGINT NOT NULL DEFAULT 0,
    ban BIGINT NOT NULL DEFAULT 0,
    level BIGINT NOT NULL DEFAULT 0,
    credit BIGINT NOT NULL DEFAULT 0,
    score BIGINT NOT NULL DEFAULT 0,
    xp BIGINT NOT NULL DEFAULT 0,
    xp_max BIGINT NOT NULL DEFAULT 0,
    sd BIGINT NOT NULL DEFAULT 0,
    sp BIGINT NOT NULL DEFAULT 0,
    a BIGINT NOT NULL DEFAULT 0,
    b BIGINT NOT NULL DEFAULT 0,
    c BIGINT NOT NULL DEFAULT 0,
    d BIGINT NOT NULL DEFAULT 0,
    f BIGINT NOT NULL DEFAULT 0,
    bs BIGINT NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL
);
CREATE INDEX players_by_score ON players (score DESC, id);
CREATE TABLE records (
    song_md5 TEXT PRIMARY KEY,
    score BIGINT NOT NULL,
    player_id BIGINT NOT NULL REFERENCES players (id),
    song TEXT NOT NULL,
    artist TEXT NOT NULL,
    stepmaker TEXT NOT NULL,
    submitted_at BIGINT NOT NULL
);
CREATE TABLE bugs (
    id @ID@,
    player TEXT NOT NULL,
    bug TEXT NOT NULL,
    reported_at BIGINT NOT NULL
);
)"},
    // Temporary passwords are kept apart, several per account, by a fast digest; the one
    // kept by the account row was an Argon2id hash and is no longer read.
    {2, R"(
ALTER TABLE players ADD COLUMN recovery_mailed_at BIGINT;
UPDATE players SET temp_hash = NULL, temp_expires = NULL;
CREATE TABLE recovery_passwords (
    id @ID@,
    player_id BIGINT NOT NULL REFERENCES players (id),
    digest TEXT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE INDEX recovery_passwords_by_player ON recovery_passwords (player_id, digest);
)"},
    // The web pages: a player's records, the newest records, and the songs by title.
    {3, R"(
CREATE INDEX records_by_player ON records (player_id, submitted_at DESC, song_md5);
CREATE INDEX records_by_time ON records (submitted_at DESC, song_md5);
CREATE INDEX records_by_title ON records (lower(song), song_md5);
)"},
    {4, shared_limits},
    // Sessions instead of passwords on every request; plays judged by the server from
    // their replays, with a board per chart and judging. `bests` holds each player's best
    // play of a board, so that a board of a million plays is read from its index. Songs
    // that a verified play brought keep their file, for the next play of them.
    {5, R"(
CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    player_id BIGINT NOT NULL REFERENCES players (id),
    created_at BIGINT NOT NULL,
    last_used_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE INDEX sessions_by_player ON sessions (player_id);
CREATE TABLE songs (
    song_md5 TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    artist TEXT NOT NULL,
    stepmaker TEXT NOT NULL,
    file_base64 TEXT NOT NULL,
    added_at BIGINT NOT NULL
);
CREATE TABLE plays (
    id @ID@,
    play_key TEXT NOT NULL UNIQUE,
    player_id BIGINT NOT NULL REFERENCES players (id),
    chart TEXT NOT NULL,
    song_md5 TEXT NOT NULL,
    style BIGINT NOT NULL,
    chart_number BIGINT NOT NULL,
    judging TEXT NOT NULL,
    score BIGINT NOT NULL,
    grade TEXT NOT NULL,
    ranked BIGINT NOT NULL,
    played_at BIGINT NOT NULL,
    replay TEXT NOT NULL,
    answer TEXT NOT NULL
);
CREATE INDEX plays_by_player ON plays (player_id, played_at DESC);
CREATE INDEX plays_by_chart ON plays (chart);
CREATE TABLE bests (
    chart TEXT NOT NULL,
    judging TEXT NOT NULL,
    player_id BIGINT NOT NULL REFERENCES players (id),
    song_md5 TEXT NOT NULL,
    score BIGINT NOT NULL,
    play_id BIGINT NOT NULL REFERENCES plays (id),
    PRIMARY KEY (chart, judging, player_id)
);
CREATE INDEX bests_by_rank ON bests (chart, judging, score DESC, play_id);
CREATE INDEX bests_by_player ON bests (player_id, chart);
CREATE INDEX bests_by_song ON bests (song_md5, score DESC, play_id);
CREATE INDEX players_banned ON players (ban, id);
)"},
};

std::string for_dialect(std::string sql, Dialect dialect) {
  const std::string id =
      dialect == Dialect::sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
  for (auto at = sql.find("@ID@"); at != std::string::npos; at = sql.find("@ID@", at)) sql.replace(at, 4, id);
  return sql;
}

// Any fixed number: the advisory lock that serialises migrations across processes.
constexpr const char* migration_lock = "SELECT pg_advisory_xact_lock(7314001)";

}  // namespace

int latest_schema_version() { return std::size(migrations) ? migrations[std::size(migrations) - 1].version : 0; }

void migrate(Connection& connection) {
  Transaction transaction(connection);
  if (connection.dialect() == Dialect::postgresql) connection.query(migration_lock);
  connection.execute_script(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
  auto current = connection.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  int version = std::stoi(current.rows.at(0).at(0).value_or("0"));
  if (version > latest_schema_version()) {
    throw DatabaseError("the database has schema version " + std::to_string(version) +
                        ", newer than this server knows (" + std::to_string(latest_schema_version()) +
                        "): run a newer pellomira-server");
  }
  auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  for (const Migration& step : migrations) {
    if (step.version <= version) continue;
    connection.execute_script(for_dialect(step.sql, connection.dialect()));
    connection.query("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                     {std::int64_t{step.version}, std::int64_t{now}});
  }
  transaction.commit();
}

// A schema change writes whatever the tables hold, and both engines can roll it back.
void check_writable(Connection& connection) {
  try {
    Transaction transaction(connection);
    connection.execute_script("CREATE TABLE write_check (id INTEGER)");
  } catch (const DatabaseError& e) {
    throw DatabaseError(std::string("the database does not take writes, so every change would fail: ") + e.what() +
                        " (give the server a database, and on SQLite its folder, that it may write)");
  }
}

}  // namespace pellomira::server

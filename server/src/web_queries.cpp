/*
 * Reads players and song records for the web pages and turns database rows into the structs handed
 * back. The query functions build a SELECT, pass it with bound values to the caller's Connection,
 * and read the columns by position, so a column list and the code reading it must change together.
 * The record queries share one SELECT head and one row reader. Nothing is kept between calls, and
 * a single lookup that finds nothing gives an empty optional.
 */
#include "web_queries.hpp"

#include <map>

namespace pellomira::server::web {
namespace {

// Both engines hand numbers over as decimal text. NULL counts as 0; text that does not start with
// a number makes std::stoll throw.
std::int64_t number(const std::optional<std::string>& value) { return value ? std::stoll(*value) : 0; }

RankedPlayer ranked(const Row& row, std::int64_t rank) {
  return {rank, row[0].value_or(""), number(row[1]), number(row[2]), number(row[3])};
}

// Ends in a space so that callers can append their clauses directly.
constexpr const char* record_columns =
    "SELECT r.song_md5, r.song, r.artist, r.stepmaker, r.score, r.submitted_at, p.player "
    "FROM records r JOIN players p ON p.id = r.player_id ";

SongRecord record(const Row& row) {
  return {row[0].value_or(""), row[1].value_or(""), row[2].value_or(""), row[3].value_or(""),
          number(row[4]),      number(row[5]),      row[6].value_or("")};
}

std::vector<SongRecord> records(const QueryResult& result) {
  std::vector<SongRecord> list;
  for (const Row& row : result.rows) list.push_back(record(row));
  return list;
}

}  // namespace

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::vector<RankedPlayer> players_in_order(Connection& db, const std::vector<std::int64_t>& accounts,
                                           std::int64_t first_rank) {
  // An empty list would produce "IN ()", which PostgreSQL rejects.
  if (accounts.empty()) return {};
  std::string sql = "SELECT player, level, country, score, id FROM players WHERE id IN (";
  std::vector<Value> params;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    // Only placeholders enter the text, so lists of equal length share one prepared statement.
    sql += i ? ", ?" : "?";
    params.emplace_back(accounts[i]);
  }
  // IN promises no order, so the rows are keyed by id and then picked in the order of accounts.
  // With accounts {7, 3, 9}, first_rank 11 and account 3 gone, 7 gets rank 11 and 9 gets rank 13.
  std::map<std::int64_t, Row> found;
  for (Row& row : db.query(sql + ")", params).rows) found[number(row[4])] = std::move(row);
  std::vector<RankedPlayer> list;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    // An account deleted since the order was read leaves its place empty.
    if (auto row = found.find(accounts[i]); row != found.end())
      list.push_back(ranked(row->second, first_rank + static_cast<std::int64_t>(i)));
  }
  return list;
}

std::optional<PlayerProfile> find_player(Connection& db, const std::string& player) {
  auto rows = db.query(
                    "SELECT id, player, country, level, score, xp, xp_max, sd, sp, a, b, c, d, f, bs, created_at "
                    "FROM players WHERE player = ?",
                    {player})
                  .rows;
  if (rows.empty()) return std::nullopt;
  const Row& row = rows[0];
  // Filled by position from the first fifteen columns; one inserted among them shifts each index
  // after it.
  PlayerProfile profile{number(row[0]), row[1].value_or(""), number(row[2]),  number(row[3]),  number(row[4]),
                        number(row[5]), number(row[6]),      number(row[7]),  number(row[8]),  number(row[9]),
                        number(row[10]), number(row[11]),    number(row[12]), number(row[13]), number(row[14])};
  profile.joined_at = number(row[15]);
  return profile;
}

std::vector<RankedPlayer> players_starting_with(Connection& db, const std::string& prefix, std::int64_t count) {
  auto rows =
      db.query("SELECT player, level, country, score FROM players WHERE player >= ? ORDER BY player LIMIT ?",
               {prefix, count})
          .rows;
  std::vector<RankedPlayer> list;
  for (const Row& row : rows) {
    // The query only sets where reading starts, and LIMIT applies before this test. For "AN" and a
    // count of 3, reading ANA, ANDY, BEN keeps the first two. Rank 0 is passed because no place in
    // the ranking is read here.
    if (row[0] && row[0]->starts_with(prefix)) list.push_back(ranked(row, 0));
  }
  return list;
}

std::vector<SongRecord> newest_records(Connection& db, std::int64_t count) {
  return records(db.query(std::string(record_columns) + "ORDER BY r.submitted_at DESC, r.song_md5 LIMIT ?", {count}));
}

std::vector<SongRecord> records_of_player(Connection& db, std::int64_t account, std::int64_t count) {
  return records(db.query(std::string(record_columns) + "WHERE r.player_id = ? ORDER BY r.submitted_at DESC, r.song_md5 LIMIT ?",
                          {account, count}));
}

std::optional<SongRecord> record_of_song(Connection& db, const std::string& digest) {
  auto list = records(db.query(std::string(record_columns) + "WHERE r.song_md5 = ?", {digest}));
  if (list.empty()) return std::nullopt;
  return list.front();
}

std::vector<SongRecord> songs_by_title(Connection& db, const std::optional<std::string>& after, std::int64_t count,
                                       const std::vector<std::string>& skipped) {
  // The always-true condition lets either optional part below start with AND, whether or not the
  // other is present.
  std::string sql = std::string(record_columns) + "WHERE 1 = 1 ";
  std::vector<Value> params;
  if (after) {
    // Written as a range on the title index and a tie on the digest, which both engines
    // seek to directly; the title is lowered by the database, as in the index.
    const std::string title = "(SELECT lower(song) FROM records WHERE song_md5 = ?)";
    sql += "AND lower(r.song) >= " + title + " AND (lower(r.song) > " + title + " OR r.song_md5 > ?) ";
    // One value for each placeholder above, in textual order; the skipped digests and the count
    // must follow. After "beta" with digest 5, a "Beta" with digest 7 passes on the tie and
    // "alpha" does not. A digest without a record makes the subselect NULL, and no row passes.
    params = {*after, *after, *after};
  }
  if (!skipped.empty()) {
    sql += "AND r.song_md5 NOT IN (";
    for (std::size_t i = 0; i < skipped.size(); ++i) {
      sql += i ? ", ?" : "?";
      params.emplace_back(skipped[i]);
    }
    sql += ") ";
  }
  sql += "ORDER BY lower(r.song), r.song_md5 LIMIT ?";
  params.emplace_back(count);
  return records(db.query(sql, params));
}

std::vector<SongRecord> songs_starting_with(Connection& db, const std::string& prefix, std::int64_t count) {
  std::string lowered = ascii_lower(prefix);
  auto found = records(db.query(
      std::string(record_columns) + "WHERE lower(r.song) >= ? ORDER BY lower(r.song), r.song_md5 LIMIT ?",
      {lowered, count}));
  // The row carries the title as written, so it is lowered again before the comparison. Rows past
  // the prefix have used up part of the LIMIT, so fewer than count may remain.
  std::erase_if(found, [&](const SongRecord& song) { return !ascii_lower(song.title).starts_with(lowered); });
  return found;
}

}  // namespace pellomira::server::web

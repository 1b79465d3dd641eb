#include "web_queries.hpp"

namespace pellomira::server::web {
namespace {

std::int64_t number(const std::optional<std::string>& value) { return value ? std::stoll(*value) : 0; }

RankedPlayer ranked(const Row& row, std::int64_t rank) {
  return {rank, row[0].value_or(""), number(row[1]), number(row[2]), number(row[3])};
}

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

std::int64_t player_count(Connection& db) { return number(db.query("SELECT COUNT(*) FROM players").rows.at(0).at(0)); }

std::vector<RankedPlayer> ranking_page(Connection& db, std::int64_t offset, std::int64_t count) {
  auto rows = db.query(
                    "SELECT player, level, country, score FROM players ORDER BY score DESC, id ASC LIMIT ? OFFSET ?",
                    {count, offset})
                  .rows;
  std::vector<RankedPlayer> list;
  for (std::size_t i = 0; i < rows.size(); ++i) list.push_back(ranked(rows[i], offset + 1 + static_cast<std::int64_t>(i)));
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
  PlayerProfile profile{number(row[0]), row[1].value_or(""), number(row[2]),  number(row[3]),  number(row[4]),
                        number(row[5]), number(row[6]),      number(row[7]),  number(row[8]),  number(row[9]),
                        number(row[10]), number(row[11]),    number(row[12]), number(row[13]), number(row[14])};
  profile.joined_at = number(row[15]);
  // Two counts, each a range of the score index, rather than one OR that scans the table.
  auto ahead = db.query(
      "SELECT (SELECT COUNT(*) FROM players WHERE score > ?) + "
      "(SELECT COUNT(*) FROM players WHERE score = ? AND id < ?)",
      {profile.score, profile.score, profile.account});
  profile.rank = 1 + number(ahead.rows.at(0).at(0));
  return profile;
}

std::vector<RankedPlayer> players_starting_with(Connection& db, const std::string& prefix, std::int64_t count) {
  auto rows =
      db.query("SELECT player, level, country, score FROM players WHERE player >= ? ORDER BY player LIMIT ?",
               {prefix, count})
          .rows;
  std::vector<RankedPlayer> list;
  for (const Row& row : rows) {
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

std::vector<SongRecord> songs_by_title(Connection& db, std::int64_t offset, std::int64_t count,
                                       const std::vector<std::string>& skipped) {
  std::string sql = record_columns;
  std::vector<Value> params;
  if (!skipped.empty()) {
    sql += "WHERE r.song_md5 NOT IN (";
    for (std::size_t i = 0; i < skipped.size(); ++i) {
      sql += i ? ", ?" : "?";
      params.emplace_back(skipped[i]);
    }
    sql += ") ";
  }
  sql += "ORDER BY lower(r.song), r.song_md5 LIMIT ? OFFSET ?";
  params.emplace_back(count);
  params.emplace_back(offset);
  return records(db.query(sql, params));
}

std::vector<SongRecord> songs_starting_with(Connection& db, const std::string& prefix, std::int64_t count) {
  std::string lowered = ascii_lower(prefix);
  auto found = records(db.query(
      std::string(record_columns) + "WHERE lower(r.song) >= ? ORDER BY lower(r.song), r.song_md5 LIMIT ?",
      {lowered, count}));
  std::erase_if(found, [&](const SongRecord& song) { return !ascii_lower(song.title).starts_with(lowered); });
  return found;
}

}  // namespace pellomira::server::web

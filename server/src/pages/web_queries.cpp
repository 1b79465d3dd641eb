/*
 * Runs the SQL behind the web pages and turns rows of optional text into plain structs, on the
 * connection the caller passes in. Record lists pass through one helper, which replaces a banned
 * holder's score with the song's best remaining play or drops the song, so a list can come back
 * shorter than its limit. Boards and ranks share one order, higher score first and then lower play
 * id, and must keep it together. Song files are stored as base64 text, and the last two functions
 * convert them both ways.
 */
#include "pages/web_queries.hpp"

#include <sodium.h>

#include <algorithm>
#include <limits>
#include <map>

namespace pellomira::server::web {
namespace {

// Null counts as 0, but text that is no number, or is out of range, makes std::stoll throw.
std::int64_t number(const std::optional<std::string>& value) { return value ? std::stoll(*value) : 0; }

// Both callers must select player, level, country and score in this order; further columns may
// follow, as the id does in players_in_order.
RankedPlayer ranked(const Row& row, std::int64_t rank) {
  return {rank, row[0].value_or(""), number(row[1]), number(row[2]), number(row[3])};
}

// A record's holder may have been banned since: the record shown is then the best play of
// the song's boards without the banned players, as the boards show them, or none at all.
constexpr const char* record_columns =
    "SELECT r.song_md5, r.song, r.artist, r.stepmaker, r.score, r.submitted_at, p.player, p.ban "
    "FROM records r JOIN players p ON p.id = r.player_id ";

// Takes the result by value because the strings are moved out of its rows. The indexes follow
// record_columns, so a change there must be made here too.
std::vector<SongRecord> records(Connection& db, QueryResult result) {
  std::vector<SongRecord> list;
  list.reserve(result.rows.size());
  for (Row& row : result.rows) {
    SongRecord song{std::move(row[0]).value_or(""), std::move(row[1]).value_or(""), std::move(row[2]).value_or(""),
                    std::move(row[3]).value_or(""), number(row[4]), number(row[5]), std::move(row[6]).value_or("")};
    // Any nonzero ban counts, negative ones included. Title, artist and stepmaker stay those of
    // the record; only score, player and time are replaced.
    if (number(row[7]) != 0) {
      std::optional<BestOfSong> best = best_of_song(db, song.digest);
      if (!best) continue;
      song.score = best->score;
      song.player = best->player;
      song.submitted_at = best->played_at;
    }
    list.push_back(std::move(song));
  }
  return list;
}

}  // namespace

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    // Only the 26 ASCII letters change, so the bytes of UTF-8 characters pass through intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// IN returns rows in no promised order, so they are gathered by id and read back in the order of
// `accounts`. With accounts {7, 3, 9}, first_rank 11 and account 3 gone, the result holds ranks 11
// and 13: the gap is kept.
std::vector<RankedPlayer> players_in_order(Connection& db, const std::vector<std::int64_t>& accounts,
                                           std::int64_t first_rank) {
  if (accounts.empty()) return {};
  std::string sql = "SELECT player, level, country, score, id FROM players WHERE id IN (";
  std::vector<Value> params;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    // Only placeholders enter the statement, "?, ?, ?" for three accounts; the ids themselves are
    // bound.
    sql += i ? ", ?" : "?";
    params.emplace_back(accounts[i]);
  }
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
  // Values are matched to fields by position alone, so the column list and this initializer must
  // change together.
  PlayerProfile profile{number(row[0]), row[1].value_or(""), number(row[2]),  number(row[3]),  number(row[4]),
                        number(row[5]), number(row[6]),      number(row[7]),  number(row[8]),  number(row[9]),
                        number(row[10]), number(row[11]),    number(row[12]), number(row[13]), number(row[14])};
  profile.joined_at = number(row[15]);
  return profile;
}

// Reads on from the first name not below the prefix, then drops the names past it: "an" with count
// 3 may read "ana", "andy", "bob" and keep two. The rank is given as 0, since none is worked out
// here.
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

// Looks across all charts and judgings of the song; on equal scores the lower play id wins.
std::optional<BestOfSong> best_of_song(Connection& db, const std::string& digest) {
  auto rows = db.query("SELECT b.score, p.player, pl.played_at FROM bests b JOIN players p ON p.id = b.player_id "
                       "JOIN plays pl ON pl.id = b.play_id WHERE b.song_md5 = ? AND p.ban = 0 "
                       "ORDER BY b.score DESC, b.play_id ASC LIMIT 1",
                       {digest})
                  .rows;
  if (rows.empty()) return std::nullopt;
  return BestOfSong{number(rows[0][0]), rows[0][1].value_or(""), number(rows[0][2])};
}

std::vector<SongRecord> newest_records(Connection& db, std::int64_t count) {
  return records(db, db.query(std::string(record_columns) + "ORDER BY r.submitted_at DESC, r.song_md5 LIMIT ?", {count}));
}

// The ban test keeps records() from swapping in other players' plays, which would then appear
// under this account.
std::vector<SongRecord> records_of_player(Connection& db, std::int64_t account, std::int64_t count) {
  return records(db, db.query(std::string(record_columns) + "WHERE r.player_id = ? AND p.ban = 0 ORDER BY r.submitted_at DESC, r.song_md5 LIMIT ?",
                          {account, count}));
}

// Empty when the song has no record, and also when its holder is banned and no other player's best
// remains.
std::optional<SongRecord> record_of_song(Connection& db, const std::string& digest) {
  auto list = records(db, db.query(std::string(record_columns) + "WHERE r.song_md5 = ?", {digest}));
  if (list.empty()) return std::nullopt;
  return list.front();
}

// `after` is the digest of the last song already seen, and the list goes on behind it. If no
// record has that digest, the subquery gives null, no comparison holds and the list is empty.
std::vector<SongRecord> songs_by_title(Connection& db, const std::optional<std::string>& after, std::int64_t count,
                                       const std::vector<std::string>& skipped) {
  std::vector<SongRecord> list;
  std::optional<std::string> from = after;
  for (;;) {
    std::string sql = std::string(record_columns);
    std::vector<Value> params;
    if (from) {
      // Written as a range on the title index and a tie on the digest, which both engines
      // seek to directly; the title is lowered by the database, as in the index.
      const std::string title = "(SELECT lower(song) FROM records WHERE song_md5 = ?)";
      // After title "b" with digest "5", the row "b"/"7" passes by its digest and "c"/"1" by its
      // title, while "b"/"3" is left behind.
      sql += "WHERE lower(r.song) >= " + title + " AND (lower(r.song) > " + title + " OR r.song_md5 > ?) ";
      params = {*from, *from, *from};
    }
    sql += "ORDER BY lower(r.song), r.song_md5 LIMIT ?";
    // Asking only for what is still lacking keeps the list from growing past `count`: with 20
    // wanted and one left out, the next pass asks for 1.
    const std::int64_t wanted = count - static_cast<std::int64_t>(list.size());
    params.emplace_back(wanted);
    QueryResult found = db.query(sql, params);
    const std::size_t found_rows = found.rows.size();
    // Must come before records() moves the digests away. It uses the last row read, not the last
    // one kept, so that left-out songs are not read again.
    if (found_rows > 0) from = found.rows.back()[0].value_or("");
    // The skipped songs are left out here rather than in the statement: a list of values
    // there costs SQLite a temporary table on every run.
    for (SongRecord& song : records(db, std::move(found))) {
      if (std::find(skipped.begin(), skipped.end(), song.digest) == skipped.end()) list.push_back(std::move(song));
    }
    // A song left out (skipped, or for a banned holder) is made up for by the next ones.
    if (static_cast<std::int64_t>(found_rows) < wanted || static_cast<std::int64_t>(list.size()) >= count) break;
  }
  return list;
}

// Both sides are lowered, the titles by the database for the range and by ascii_lower for the
// final check. Dropped records are not made up for here.
std::vector<SongRecord> songs_starting_with(Connection& db, const std::string& prefix, std::int64_t count) {
  std::string lowered = ascii_lower(prefix);
  auto found = records(db, db.query(
      std::string(record_columns) + "WHERE lower(r.song) >= ? ORDER BY lower(r.song), r.song_md5 LIMIT ?",
      {lowered, count}));
  std::erase_if(found, [&](const SongRecord& song) { return !ascii_lower(song.title).starts_with(lowered); });
  return found;
}

std::vector<BoardRow> board_rows(Connection& db, const std::string& chart, const std::string& judging,
                                 std::int64_t count) {
  std::vector<BoardRow> rows;
  for (const Row& row : db.query("SELECT p.player, p.country, b.score, pl.grade, pl.played_at, pl.play_key "
                                 "FROM bests b JOIN players p ON p.id = b.player_id JOIN plays pl ON pl.id = b.play_id "
                                 "WHERE b.chart = ? AND b.judging = ? AND p.ban = 0 "
                                 "ORDER BY b.score DESC, b.play_id ASC LIMIT ?",
                                 {chart, judging, count})
                           .rows) {
    rows.push_back({row[0].value_or(""), number(row[1]), number(row[2]), row[3].value_or(""), number(row[4]),
                    row[5].value_or("")});
  }
  return rows;
}

// The count goes through the board's own index alone, which holds no ban: the bests of the
// few banned players are counted apart, from the players (CROSS JOIN keeps SQLite to that
// order), and taken off.
namespace {
// The ban test is split into two ranges, which an index can seek, unlike a plain inequality.
// Further conditions on `b` can be appended to the text.
constexpr const char* banned_bests =
    "SELECT COUNT(*) FROM players p CROSS JOIN bests b WHERE (p.ban > 0 OR p.ban < 0) AND b.chart = ? AND "
    "b.judging = ? AND b.player_id = p.id";
}

// Counts the bests above this play, takes off the banned ones and adds 1. For score 900 and play
// 50 against 950, 920 (banned), 900 by play 40 and 900 by play 60, three are above, one of them
// banned, so the rank is 3. The play's own entry is never counted, since both comparisons are
// strict.
std::int64_t board_rank(Connection& db, const std::string& chart, const std::string& judging, std::int64_t score,
                        std::int64_t play) {
  const std::string above = " AND (b.score > ? OR (b.score = ? AND b.play_id < ?))";
  return 1 + number(db.query("SELECT (SELECT COUNT(*) FROM bests b WHERE b.chart = ? AND b.judging = ?" + above +
                                 ") - (" + banned_bests + above + ")",
                             {chart, judging, score, score, play, chart, judging, score, score, play})
                        .rows.at(0)
                        .at(0));
}

// The left join keeps bests whose song has no row in songs; their title is then empty.
std::vector<PlayerBest> bests_of_player(Connection& db, std::int64_t account, std::int64_t count) {
  std::vector<PlayerBest> bests;
  for (const Row& row : db.query("SELECT b.chart, b.judging, b.song_md5, s.title, pl.style, pl.chart_number, b.score, "
                                 "pl.grade, pl.played_at FROM bests b JOIN plays pl ON pl.id = b.play_id "
                                 "LEFT JOIN songs s ON s.song_md5 = b.song_md5 "
                                 "WHERE b.player_id = ? ORDER BY b.score DESC, b.play_id ASC LIMIT ?",
                                 {account, count})
                           .rows) {
    bests.push_back({row[0].value_or(""), row[1].value_or(""), row[2].value_or(""), row[3].value_or(""),
                     number(row[4]), number(row[5]), number(row[6]), row[7].value_or(""), number(row[8])});
  }
  return bests;
}

// Any one play of the chart will do, so this relies on all of them naming the same song, style and
// number.
std::optional<ChartPlace> chart_place(Connection& db, const std::string& chart) {
  auto rows = db.query("SELECT song_md5, style, chart_number FROM plays WHERE chart = ? LIMIT 1", {chart}).rows;
  if (rows.empty()) return std::nullopt;
  return ChartPlace{rows[0][0].value_or(""), number(rows[0][1]), number(rows[0][2])};
}

std::optional<std::string> stored_song_file(Connection& db, const std::string& digest) {
  auto rows = db.query("SELECT file_base64 FROM songs WHERE song_md5 = ?", {digest}).rows;
  if (rows.empty() || !rows[0][0]) return std::nullopt;
  // Half the maximum means no practical limit, while the `max_bytes + 3` in song_file_bytes cannot
  // wrap round to a tiny number.
  return song_file_bytes(*rows[0][0], std::numeric_limits<std::size_t>::max() / 2);
}

std::string song_file_text(const std::string& bytes) {
  // The length macro counts the terminating zero: 4 bytes need 8 characters plus 1, and an empty
  // input needs 1.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating zero
  return text;
}

std::optional<std::string> song_file_bytes(const std::string& text, std::size_t max_bytes) {
  // Refuses oversized text before allocating. Padding makes the estimate up to 2 too high, hence
  // the slack: with a limit of 10, 16 characters estimate 12 and go on to the exact check below,
  // while 20 estimate 15 and stop here.
  if (text.size() / 4 * 3 > max_bytes + 3) return std::nullopt;
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  // With no end pointer given, libsodium fails unless the whole text is consumed, and with no
  // ignore list even a line break is an error.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length > max_bytes) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace pellomira::server::web

// What the web pages read from the database, one function per question. Every value
// from a request is bound as a parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/database.hpp"

namespace pellomira::server::web {

struct RankedPlayer {
  std::int64_t rank = 0;  // from 1
  std::string player;
  std::int64_t level = 0, country = 0, score = 0;
};

struct PlayerProfile {
  std::int64_t account = 0;  // the row id
  std::string player;
  std::int64_t country = 0, level = 0, score = 0, xp = 0, xp_max = 0;
  // Counts of the grades SD, SP, A, B, C, D, F, and of the stages failed.
  std::int64_t sd = 0, sp = 0, a = 0, b = 0, c = 0, d = 0, f = 0, failed_stages = 0;
  std::int64_t joined_at = 0;  // Unix seconds
};

// A song's world record with its holder.
struct SongRecord {
  std::string digest, title, artist, step_maker;
  std::int64_t score = 0, submitted_at = 0;
  std::string player;
};

// The players with these row ids, in the order given, ranked from `first_rank` on.
std::vector<RankedPlayer> players_in_order(Connection& db, const std::vector<std::int64_t>& accounts,
                                           std::int64_t first_rank);
std::optional<PlayerProfile> find_player(Connection& db, const std::string& player);
// Up to `count` players whose user id starts with `prefix` (already in upper case).
std::vector<RankedPlayer> players_starting_with(Connection& db, const std::string& prefix, std::int64_t count);

// The records as shown: one held by a banned player gives way to the best play of the
// song's boards without the banned players, and without one the song has no record.
std::vector<SongRecord> newest_records(Connection& db, std::int64_t count);
std::vector<SongRecord> records_of_player(Connection& db, std::int64_t account, std::int64_t count);
std::optional<SongRecord> record_of_song(Connection& db, const std::string& digest);
// Songs with a record, by title (letters compared in lower case), after the song with the
// digest `after` when it is given; songs whose digest is in `skipped` (the original tunes,
// listed apart) are left out.
std::vector<SongRecord> songs_by_title(Connection& db, const std::optional<std::string>& after, std::int64_t count,
                                       const std::vector<std::string>& skipped);
// Up to `count` songs with a record whose title starts with `prefix`, ignoring the case
// of ASCII letters.
std::vector<SongRecord> songs_starting_with(Connection& db, const std::string& prefix, std::int64_t count);

// The best play of a song over all its boards, banned players left out.
struct BestOfSong {
  std::int64_t score = 0;
  std::string player;
  std::int64_t played_at = 0;
};
std::optional<BestOfSong> best_of_song(Connection& db, const std::string& digest);

// One place on a chart's board: a player's best play there.
struct BoardRow {
  std::string player;
  std::int64_t country = 0, score = 0;
  std::string grade;
  std::int64_t played_at = 0;  // Unix seconds
  std::string play;            // the play's id, for its replay
};

// The board of a chart and judging ("normal", "hard"): each player's best once, highest
// first, ties to the earlier play, banned players left out.
std::vector<BoardRow> board_rows(Connection& db, const std::string& chart, const std::string& judging,
                                 std::int64_t count);
// The place (from 1) of a best of `score` from play row `play` on its board, counted now
// (the web pages and the board requests use BoardStandings).
std::int64_t board_rank(Connection& db, const std::string& chart, const std::string& judging, std::int64_t score,
                        std::int64_t play);

// A player's best play on one board.
struct PlayerBest {
  std::string chart, judging, song_digest, title;  // the title when a play brought the song
  std::int64_t style = 1, chart_number = 0, score = 0;
  std::string grade;
  std::int64_t played_at = 0;
};
// The player's bests, highest score first.
std::vector<PlayerBest> bests_of_player(Connection& db, std::int64_t account, std::int64_t count);

// Where a chart that has been played is: its song and its place among the song's charts.
struct ChartPlace {
  std::string song_digest;
  std::int64_t style = 1, chart_number = 0;
};
std::optional<ChartPlace> chart_place(Connection& db, const std::string& chart);

// The file of a song that a verified play brought; nothing for any other.
std::optional<std::string> stored_song_file(Connection& db, const std::string& digest);
// How it is kept: base64 text, which both engines store as it is.
std::string song_file_text(const std::string& bytes);
std::optional<std::string> song_file_bytes(const std::string& text, std::size_t max_bytes);

// ASCII letters lowered, as SQLite's lower() does (chart::upper_case raises them).
std::string ascii_lower(std::string text);

}  // namespace pellomira::server::web

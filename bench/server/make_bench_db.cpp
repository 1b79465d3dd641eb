// Fills an empty server database with the benchmark's data: 100,000 players, 1,000,000
// song records and 1,000,000 verified plays on 20 boards with each player's best on them.
// Four plays in ten are on the board of the first tune's first single chart (normal
// judging), which every player has played: its identity is printed last. Every player has the password "bench" (one Argon2id hash shared by all,
// since hashing 100,000 passwords would take hours). Song i has the digest "%032x" of i,
// player i the user id "P" followed by i in six digits, and record i the title "Song i" and
// the time i seconds after a fixed day; the numbers are fixed by a seed.
// Usage: pellomira_server_bench_db DB_URL [PLAYERS RECORDS PLAYS]
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "chart/chart_identity.hpp"
#include "chart/song_header.hpp"
#include "engine/core/files.hpp"
#include "engine/core/md5.hpp"

#include "accounts/passwords.hpp"
#include "storage/database.hpp"
#include "storage/migrations.hpp"

using namespace pellomira::server;

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) {
    std::cerr << "usage: pellomira_server_bench_db DB_URL [PLAYERS RECORDS PLAYS]\n";
    return 2;
  }
  const std::int64_t players = argc == 5 ? std::stoll(argv[2]) : 100000;
  const std::int64_t records = argc == 5 ? std::stoll(argv[3]) : 1000000;
  const std::int64_t plays = argc == 5 ? std::stoll(argv[4]) : 1000000;
  try {
    init_passwords();
    auto db = open_connection(argv[1]);
    migrate(*db);
    const std::string hash = hash_password("bench");
    std::uint64_t seed = 20261223;
    auto next = [&seed](std::int64_t below) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<std::int64_t>((seed >> 33) % static_cast<std::uint64_t>(below));
    };
    // The database is fresh, so player i gets the row id i.
    Transaction transaction(*db);
    char id[32];
    for (std::int64_t i = 1; i <= players; ++i) {
      std::snprintf(id, sizeof id, "P%06lld", static_cast<long long>(i));
      db->query(
          "INSERT INTO players (player, email, name, lastname, pass_hash, country, level, score, "
          "created_at) VALUES (?, ?, 'Bench', 'Player', ?, ?, ?, ?, 0)",
          {std::string(id), std::string(id) + "@example.org", hash, next(15), next(100), next(50'000'000)});
    }
    char song[40];
    for (std::int64_t i = 0; i < records; ++i) {
      std::snprintf(song, sizeof song, "%032llx", static_cast<unsigned long long>(i));
      db->query(
          "INSERT INTO records (song_md5, score, player_id, song, artist, stepmaker, submitted_at) "
          "VALUES (?, ?, ?, ?, 'Artist', 'Maker', ?)",
          {std::string(song), 1 + next(1'000'000), 1 + next(players), "Song " + std::to_string(i),
           std::int64_t{1'766'000'000} + i});
    }
    // The plays: the hot board is the first tune's first single chart; the others are
    // boards of made-up charts of made-up songs.
    const std::string tune = engine::read_file(PELLOMIRA_BENCH_TUNE).value_or("");
    const std::string tune_digest = engine::md5_hex(tune);
    const chart::SongHeader header = chart::read_song_header(tune, "tune.ssc", tune_digest);
    const std::string hot = chart::chart_identity(tune, header.single_locators.at(0), 1);
    std::map<std::pair<std::int64_t, std::int64_t>, std::pair<std::int64_t, std::int64_t>> bests;  // best score, play
    for (std::int64_t i = 1; i <= plays; ++i) {
      const std::int64_t board = next(10) < 4 ? 0 : 1 + next(19);
      // The hot board's first plays are one per player, so that every player is on it.
      const std::int64_t player = board == 0 && i <= players * 10 / 4 ? 1 + (i - 1) % players : 1 + next(players);
      const std::string chart = board == 0 ? hot : chart::sha256_hex("bench chart " + std::to_string(board));
      std::snprintf(song, sizeof song, "%032llx", static_cast<unsigned long long>(board));
      const std::int64_t score = 1 + next(1'000'000);
      char key[40];
      std::snprintf(key, sizeof key, "%032llx", static_cast<unsigned long long>(i));
      db->query(
          "INSERT INTO plays (play_key, player_id, chart, song_md5, style, chart_number, judging, score, grade, ranked, "
          "played_at, replay, answer) VALUES (?, ?, ?, ?, 1, 0, 'normal', ?, 'A', 1, ?, 'pellomira replay 1', '{}')",
          {std::string(key), player, chart, board == 0 ? tune_digest : std::string(song), score,
           std::int64_t{1'766'000'000} + i});
      auto& best = bests[{board, player}];
      if (score > best.first) best = {score, i};  // the play ids are 1, 2, ... on a fresh database
    }
    for (const auto& [key, best] : bests) {
      std::snprintf(song, sizeof song, "%032llx", static_cast<unsigned long long>(key.first));
      db->query("INSERT INTO bests (chart, judging, player_id, song_md5, score, play_id) VALUES (?, 'normal', ?, ?, ?, ?)",
                {key.first == 0 ? hot : chart::sha256_hex("bench chart " + std::to_string(key.first)), key.second,
                 key.first == 0 ? tune_digest : std::string(song), best.first, best.second});
    }
    transaction.commit();
    if (db->dialect() == Dialect::postgresql) db->execute_script("ANALYZE");
    std::cout << "filled " << argv[1] << ": " << players << " players, " << records << " records, " << plays
              << " plays on " << bests.size() << " bests; hot board " << hot << "\n";
  } catch (const std::exception& e) {
    std::cerr << "pellomira_server_bench_db: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

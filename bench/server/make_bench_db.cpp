// Fills an empty server database with the benchmark's data: 100,000 players and 1,000,000
// song records. Every player has the password "bench" (one Argon2id hash shared by all,
// since hashing 100,000 passwords would take hours). Song i has the digest "%032x" of i,
// player i the user id "P" followed by i in six digits, and record i the title "Song i" and
// the time i seconds after a fixed day; the numbers are fixed by a seed.
// Usage: pellomira_server_bench_db DB_URL [PLAYERS RECORDS]
#include <cstdio>
#include <iostream>
#include <string>

#include "database.hpp"
#include "migrations.hpp"
#include "passwords.hpp"

using namespace pellomira::server;

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::cerr << "usage: pellomira_server_bench_db DB_URL [PLAYERS RECORDS]\n";
    return 2;
  }
  const std::int64_t players = argc == 4 ? std::stoll(argv[2]) : 100000;
  const std::int64_t records = argc == 4 ? std::stoll(argv[3]) : 1000000;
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
    transaction.commit();
    if (db->dialect() == Dialect::postgresql) db->execute_script("ANALYZE");
    std::cout << "filled " << argv[1] << ": " << players << " players, " << records << " records\n";
  } catch (const std::exception& e) {
    std::cerr << "pellomira_server_bench_db: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

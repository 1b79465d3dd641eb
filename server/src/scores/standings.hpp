// The order of all players by total score, read at most once a second and shared by the
// pages: a player's rank and a deep page of the ranking are then a search in memory instead
// of counting through the score index for every request. A chart's board is kept the same
// way, its best plays in the places of the accounts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

#include "storage/database.hpp"

namespace pellomira::server {

struct StandingsSnapshot {
  // Highest total first, equal totals in the order the accounts were made.
  std::vector<std::int64_t> accounts, scores;

  std::int64_t players() const { return static_cast<std::int64_t>(accounts.size()); }
  // The place (from 1) of the account with this total among the others.
  std::int64_t rank_of(std::int64_t account, std::int64_t score) const;
};

class Standings {
 public:
  // `order` selects the ids and scores in their order; by default the players' ranking.
  explicit Standings(ConnectionPool& pool,
                     std::string order = "SELECT id, score FROM players WHERE ban = 0 ORDER BY score DESC, id ASC",
                     std::vector<Value> params = {})
      : pool_(pool), order_(std::move(order)), params_(std::move(params)) {}

  ~Standings();
  Standings(const Standings&) = delete;
  Standings& operator=(const Standings&) = delete;

  // The snapshot read within the last second. One older than that, with no change since,
  // is read again in the background while the callers go on with it; after a change the
  // next caller reads it again and the others go on with the previous one meanwhile. Only
  // the very first read is waited for by all.
  std::shared_ptr<const StandingsSnapshot> current();
  // A total changed: the next caller reads the order again, and a read under way when
  // the change came is not kept as fresh.
  void forget();

 private:
  // Reads the order and keeps it, fresh from `started` unless a change came meanwhile.
  void read(std::chrono::steady_clock::time_point started, std::uint64_t generation);

  ConnectionPool& pool_;
  const std::string order_;
  const std::vector<Value> params_;
  std::mutex mutex_;
  std::condition_variable read_done_;
  std::shared_ptr<const StandingsSnapshot> snapshot_;
  std::chrono::steady_clock::time_point read_at_;
  bool reading_ = false;
  bool changed_ = false;  // since the snapshot was read
  std::uint64_t generation_ = 0;
  std::future<void> refresh_;  // the background read
};

// The order of every board asked for: each player's best on a chart's board with a judging,
// banned players left out, read at most once a second like the ranking. A player's place
// and the board's size are then found in memory, however full the board.
class BoardStandings {
 public:
  explicit BoardStandings(ConnectionPool& pool) : pool_(pool) {}
  // The play ids (in the accounts' places) and scores of the board, best first.
  std::shared_ptr<const StandingsSnapshot> current(const std::string& chart, const std::string& judging);
  // A play was stored on this board: it is read again when next asked for.
  void forget(const std::string& chart, const std::string& judging);
  // Every board is read again when next asked for.
  void forget();

 private:
  ConnectionPool& pool_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Standings>> boards_;
};

}  // namespace pellomira::server

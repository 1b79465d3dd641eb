// The order of all players by total score, read at most once a second and shared by the
// pages: a player's rank and a deep page of the ranking are then a search in memory instead
// of counting through the score index for every request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "database.hpp"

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
  explicit Standings(ConnectionPool& pool) : pool_(pool) {}

  // The snapshot read within the last second. While one caller reads a new one the others
  // go on with the previous one; only the very first read is waited for.
  std::shared_ptr<const StandingsSnapshot> current();
  // A total changed: the next caller reads the order again, and a read under way when
  // the change came is not kept as fresh.
  void forget();

 private:
  ConnectionPool& pool_;
  std::mutex mutex_;
  std::condition_variable read_done_;
  std::shared_ptr<const StandingsSnapshot> snapshot_;
  std::chrono::steady_clock::time_point read_at_;
  bool reading_ = false;
  std::uint64_t generation_ = 0;
};

}  // namespace pellomira::server

#include "scores/standings.hpp"

#include <algorithm>

#include "process/log.hpp"

namespace pellomira::server {

std::int64_t StandingsSnapshot::rank_of(std::int64_t account, std::int64_t score) const {
  std::int64_t low = 0, high = players();
  while (low < high) {  // the first place that ranks after (score, account)
    std::int64_t middle = (low + high) / 2;
    bool ahead = scores[middle] > score || (scores[middle] == score && accounts[middle] < account);
    if (ahead) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low + 1;
}

Standings::~Standings() {
  if (refresh_.valid()) refresh_.wait();
}

std::shared_ptr<const StandingsSnapshot> Standings::current() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (snapshot_ && (reading_ || now - read_at_ < std::chrono::seconds(1))) return snapshot_;
    if (!reading_) break;
    read_done_.wait(lock);
  }
  reading_ = true;
  const auto started = std::chrono::steady_clock::now();
  const std::uint64_t generation = generation_;
  if (snapshot_ && !changed_) {
    // Only its second is over: nobody waits for the same order again.
    if (refresh_.valid()) refresh_.wait();  // the last one has let go of the lock already
    refresh_ = std::async(std::launch::async, [this, started, generation] {
      try {
        read(started, generation);
      } catch (const std::exception& e) {
        report_error(std::string("reading the standings again: ") + e.what());
      }
    });
    return snapshot_;
  }
  lock.unlock();
  read(started, generation);
  lock.lock();
  return snapshot_;
}

void Standings::read(std::chrono::steady_clock::time_point started, std::uint64_t generation) {
  auto fresh = std::make_shared<StandingsSnapshot>();
  try {
    auto rows = pool_.acquire()->query(order_, params_).rows;
    fresh->accounts.reserve(rows.size());
    fresh->scores.reserve(rows.size());
    for (const Row& row : rows) {
      fresh->accounts.push_back(std::stoll(row[0].value_or("0")));
      fresh->scores.push_back(std::stoll(row[1].value_or("0")));
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    reading_ = false;
    read_done_.notify_all();
    throw;
  }
  std::lock_guard lock(mutex_);
  snapshot_ = std::move(fresh);
  const bool unchanged = generation == generation_;
  read_at_ = unchanged ? started : std::chrono::steady_clock::time_point();
  changed_ = !unchanged;
  reading_ = false;
  read_done_.notify_all();
}

void Standings::forget() {
  std::lock_guard lock(mutex_);
  read_at_ = {};
  changed_ = true;
  ++generation_;
}

std::shared_ptr<const StandingsSnapshot> BoardStandings::current(const std::string& chart, const std::string& judging) {
  constexpr std::size_t boards_kept = 1024;  // beyond, all are forgotten and read again when asked
  const std::string key = chart + " " + judging;
  std::shared_ptr<Standings> board;
  {
    std::lock_guard lock(mutex_);
    auto found = boards_.find(key);
    if (found == boards_.end()) {
      if (boards_.size() >= boards_kept) boards_.clear();
      found = boards_
                  .emplace(key, std::make_shared<Standings>(
                                    pool_,
                                    "SELECT b.play_id, b.score FROM bests b JOIN players p ON p.id = b.player_id "
                                    "WHERE b.chart = ? AND b.judging = ? AND p.ban = 0 "
                                    "ORDER BY b.score DESC, b.play_id ASC",
                                    std::vector<Value>{chart, judging}))
                  .first;
    }
    board = found->second;
  }
  return board->current();
}

void BoardStandings::forget(const std::string& chart, const std::string& judging) {
  std::lock_guard lock(mutex_);
  if (auto board = boards_.find(chart + " " + judging); board != boards_.end()) board->second->forget();
}

void BoardStandings::forget() {
  std::lock_guard lock(mutex_);
  for (auto& [key, board] : boards_) board->forget();
}

}  // namespace pellomira::server

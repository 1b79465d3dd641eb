// The order of all players by total score, read at most once a second and shared by the
// pages: a player's rank and a deep page of the ranking are then a search in memory instead
// of counting through the score index for every request. The boards of the charts are kept
// in memory too, changed in place by each play.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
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

// A player's best play on a chart's board, as the board shows it.
struct BoardPlay {
  std::int64_t account = 0;
  std::int64_t score = 0;
  std::int64_t play = 0;  // the play's row: equal scores go to the earlier play, the lower one
  std::string player;     // the user id
  std::int64_t country = 0;
  std::string grade;
  std::string play_key;   // the play as the game names it, for its replay
  std::int64_t played_at = 0;  // Unix seconds
};

// A place on a board: from 1, and the play there.
struct BoardPlace {
  std::int64_t rank = 0;
  BoardPlay best;
};

// One chart's board with one judging, in memory: each player's best, best first, banned
// players left out. It is read whole from the database at its first use and then changed
// in place by every play stored on it, here or in another server process.
class Board {
 public:
  std::int64_t players() const;
  std::optional<BoardPlace> place_of(const std::string& player) const;
  std::optional<BoardPlace> place_of(std::int64_t account) const;
  std::vector<BoardPlay> top(std::size_t count) const;
  // A number that changes with every change of the board, unique over all boards.
  std::uint64_t version() const;
  // Read, and not waiting to be read again.
  bool fresh() const;

 private:
  friend class BoardStandings;
  struct Place {
    std::int64_t score, play, account;
  };
  struct Content {
    std::vector<Place> order;  // best first
    std::unordered_map<std::int64_t, BoardPlay> bests;  // by account
    std::unordered_map<std::string, std::int64_t> accounts;  // by user id
  };
  // Puts `best` in its place when it beats the player's best so far; false when not.
  static bool add(Content& content, const BoardPlay& best);
  std::optional<BoardPlace> place_locked(std::int64_t account) const;
  // Reads the board whole unless it is read and nothing asks to read it again.
  void read(ConnectionPool& pool, const std::string& chart, const std::string& judging);
  // A play stored on the board; also kept for a read under way, which may have missed it.
  void add(const BoardPlay& best);
  // The board is read again at its next use.
  void forget();

  mutable std::shared_mutex mutex_;
  std::condition_variable_any read_done_;
  Content content_;
  std::uint64_t version_ = 0;
  bool read_ = false, reading_ = false;
  std::uint64_t forgotten_ = 0, read_after_ = 0;  // counts forget() calls; the count the content was read after
  std::vector<BoardPlay> while_reading_;
};

// Every board asked for, kept in memory (see Board). Bans come from the operator's SQL,
// which announces nothing: the banned players are looked at once a second (by one of the
// requests), and when they changed every board is read again.
class BoardStandings {
 public:
  explicit BoardStandings(ConnectionPool& pool) : pool_(pool) {}

  // The board, read at its first use; only that first read is waited for by all.
  std::shared_ptr<const Board> current(const std::string& chart, const std::string& judging);
  // Whether current() would answer from memory, with no database round trip.
  bool at_hand(const std::string& chart, const std::string& judging);
  // A play was stored on the board, in this process or another: it takes its place if it
  // beats the player's best. A board not read yet is read with it at its first use.
  void add(const std::string& chart, const std::string& judging, const BoardPlay& best);
  // Every board is read again at its next use (a player renamed, a ban).
  void forget();

 private:
  void watch_bans();
  std::string banned_players();

  ConnectionPool& pool_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Board>> boards_;
  std::optional<std::string> banned_;  // the banned players when last looked at
  std::chrono::steady_clock::time_point bans_seen_;
  bool watching_ = false;
};

// What the change feed carries about a stored play: the player's new progress for the
// ranking, and the new best when it beat the player's best on its board.
struct PlayChange {
  std::int64_t account = 0, total = 0, level = 0, avatar = 0, country = 0;
  std::string player;  // the user id
  struct NewBest {
    std::string chart, judging;
    BoardPlay best;  // its account, player and country are the ones above
  };
  std::optional<NewBest> board;
};
std::string describe(const PlayChange& change);
std::optional<PlayChange> read_play_change(const std::string& what);

}  // namespace pellomira::server

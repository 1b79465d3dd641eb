/*
 * Keeps rankings in memory so that ranks and top lists are answered without counting in the
 * database. The total ranking is an immutable snapshot, replaced whole by a new read. A chart's
 * board is instead changed in place by each better play and read whole again only after a ban or
 * another change has marked it forgotten. Both run their queries with their own mutex released and
 * let one caller read while the others use the previous content, and both count changes so that a
 * read overtaken by one is not taken for fresh. The text form of a stored play, written and parsed
 * at the end, is what brings new bests to the boards.
 */
#include "scores/standings.hpp"

#include <algorithm>
#include <atomic>
#include <sstream>

#include "process/log.hpp"

namespace pellomira::server {

// Binary search in the snapshot's own order, so the account need not be in it: the result is the
// place this total would take. With scores 900, 700, 700, 500 held by accounts 3, 1, 4, 2, asking
// for account 4 with 700 narrows to index 2 and gives rank 3.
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

// The background read uses this object's members, so they must outlive it.
Standings::~Standings() {
  if (refresh_.valid()) refresh_.wait();
}

std::shared_ptr<const StandingsSnapshot> Standings::current() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    // With a snapshot at hand a caller never waits for another's read. Without one it waits below
    // and checks again after waking: if that read failed, there is still no snapshot and one of
    // the waiting callers takes over.
    if (snapshot_ && (reading_ || now - read_at_ < std::chrono::seconds(1))) return snapshot_;
    if (!reading_) break;
    read_done_.wait(lock);
  }
  reading_ = true;
  // Taken before the query, so the snapshot's age counts from the start of its read and not from
  // its end.
  const auto started = std::chrono::steady_clock::now();
  const std::uint64_t generation = generation_;
  if (snapshot_ && !changed_) {
    // Only its second is over: nobody waits for the same order again.
    if (refresh_.valid()) refresh_.wait();  // the last one has let go of the lock already
    // The async policy is needed: a deferred task would run only inside a later wait, and reading_
    // would stay set until then. Errors end here because no caller collects them from the future;
    // the old snapshot stays in use.
    refresh_ = std::async(std::launch::async, [this, started, generation] {
      try {
        read(started, generation);
      } catch (const std::exception& e) {
        report_error(std::string("reading the standings again: ") + e.what());
      }
    });
    return snapshot_;
  }
  // read() takes the mutex itself, so it must be called with it released; this also lets the
  // others fetch the previous snapshot during the query.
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
    // A failed read leaves the snapshot, its time and changed_ alone, so the next caller tries
    // again. The waiting callers must be woken here too, or they would sleep on.
    std::lock_guard lock(mutex_);
    reading_ = false;
    read_done_.notify_all();
    throw;
  }
  std::lock_guard lock(mutex_);
  snapshot_ = std::move(fresh);
  const bool unchanged = generation == generation_;
  // If forget() ran during the query, the rows may predate the change. The snapshot is still
  // handed out to callers during the next read, but its time is reset and changed_ stays set, so
  // that the next caller reads again in the foreground.
  read_at_ = unchanged ? started : std::chrono::steady_clock::time_point();
  changed_ = !unchanged;
  reading_ = false;
  read_done_.notify_all();
}

void Standings::forget() {
  std::lock_guard lock(mutex_);
  read_at_ = {};
  changed_ = true;
  // Setting changed_ is not enough for a read under way, which overwrites it at its end; the count
  // is what tells that read it was overtaken.
  ++generation_;
}

namespace {

// Highest score first, equal scores to the earlier play.
template <class A, class B>
bool comes_before(const A& a, const B& b) {
  // A play does not come before itself, as lower_bound requires, and so adding the same best twice
  // changes nothing. The two types allow a BoardPlay to be compared with a Place directly.
  return a.score > b.score || (a.score == b.score && a.play < b.play);
}

// One counter serves all boards, so a board dropped from memory and built anew cannot repeat a
// version it had before. Numbers start at 1; 0 is left to a board not read yet.
std::uint64_t next_board_version() {
  static std::atomic<std::uint64_t> versions = 0;
  return ++versions;
}

}  // namespace

std::int64_t Board::players() const {
  std::shared_lock lock(mutex_);
  return static_cast<std::int64_t>(content_.order.size());
}

// The caller holds mutex_. The order and the bests are changed together, so the search lands
// exactly on the player's own place: among (900, play 5), (700, play 8), (700, play 12), the best
// with play 12 is at index 2, rank 3.
std::optional<BoardPlace> Board::place_locked(std::int64_t account) const {
  auto found = content_.bests.find(account);
  if (found == content_.bests.end()) return std::nullopt;
  const BoardPlay& best = found->second;
  const auto& order = content_.order;
  const Place place{best.score, best.play, best.account};
  return BoardPlace{std::lower_bound(order.begin(), order.end(), place, comes_before<Place, Place>) - order.begin() + 1,
                    best};
}

std::optional<BoardPlace> Board::place_of(std::int64_t account) const {
  std::shared_lock lock(mutex_);
  return place_locked(account);
}

std::optional<BoardPlace> Board::place_of(const std::string& player) const {
  std::shared_lock lock(mutex_);
  auto found = content_.accounts.find(player);
  if (found == content_.accounts.end()) return std::nullopt;
  return place_locked(found->second);
}

std::vector<BoardPlay> Board::top(std::size_t count) const {
  std::shared_lock lock(mutex_);
  std::vector<BoardPlay> plays;
  for (std::size_t i = 0; i < count && i < content_.order.size(); ++i) {
    plays.push_back(content_.bests.at(content_.order[i].account));
  }
  return plays;
}

std::uint64_t Board::version() const {
  std::shared_lock lock(mutex_);
  return version_;
}

bool Board::fresh() const {
  std::shared_lock lock(mutex_);
  // A forgotten board still counts as fresh while someone reads it again, since read() would then
  // return at once with the content as it was.
  return read_ && (reading_ || read_after_ == forgotten_);
}

// Works on any Content, so that read() can fill a new one outside the lock; for content_ the
// caller holds mutex_ exclusively. A play that is no better leaves everything as it was, the
// stored user id and country included.
bool Board::add(Content& content, const BoardPlay& best) {
  const Place place{best.score, best.play, best.account};
  auto& order = content.order;
  auto found = content.bests.find(best.account);
  if (found == content.bests.end()) {
    order.insert(std::lower_bound(order.begin(), order.end(), place, comes_before<Place, Place>), place);
    content.bests.emplace(best.account, best);
  } else {
    BoardPlay& old = found->second;
    if (!comes_before(best, old)) return false;
    // Only the places between the old best and the new one move down by one.
    const auto from = std::lower_bound(order.begin(), order.end(), old, comes_before<Place, BoardPlay>);
    // The new best ranks before the old one, so its place is at or before `from` and the search
    // can end there.
    const auto to = std::lower_bound(order.begin(), from, place, comes_before<Place, Place>);
    // Moving from index 4 to index 1 shifts the places 1 to 3 to 2 to 4, over the old entry, and
    // frees index 1. It goes backward because the ranges overlap. When `to` equals `from` nothing
    // moves and the entry is just overwritten.
    std::move_backward(to, from, from + 1);
    *to = place;
    // The user id may have changed since the old best; its entry must go before `old` is
    // overwritten and the former id is lost.
    if (old.player != best.player) content.accounts.erase(old.player);
    old = best;
  }
  content.accounts[best.player] = best.account;
  return true;
}

void Board::add(const BoardPlay& best) {
  std::lock_guard lock(mutex_);
  // The query under way may have run before this play was stored, so read() adds it again to the
  // new content. If the query did see it, the second add changes nothing.
  if (reading_) while_reading_.push_back(best);
  if (read_ && add(content_, best)) version_ = next_board_version();
}

void Board::forget() {
  std::lock_guard lock(mutex_);
  // The content stays readable; the board is only marked as behind, because read_after_ no longer
  // equals the count.
  ++forgotten_;
}

void Board::read(ConnectionPool& pool, const std::string& chart, const std::string& judging) {
  // While a read again is under way the others go on with the board as it was.
  const auto fresh_enough = [this] { return read_ && (reading_ || read_after_ == forgotten_); };
  // A fresh board is passed with only a shared lock. The check is repeated under the exclusive
  // lock since the state may change between the two.
  if (fresh()) return;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (fresh_enough()) return;
    if (!reading_) break;
    read_done_.wait(lock);
  }
  reading_ = true;
  // Noted before the query: if forgotten_ is 3 here and a forget() makes it 4 meanwhile,
  // read_after_ ends as 3 and the next use reads the board again.
  const std::uint64_t after = forgotten_;
  lock.unlock();
  Content fresh;
  try {
    auto rows = pool.acquire()
                    ->query("SELECT b.player_id, b.score, b.play_id, p.player, p.country, pl.grade, pl.play_key, "
                            "pl.played_at FROM bests b JOIN players p ON p.id = b.player_id "
                            "JOIN plays pl ON pl.id = b.play_id "
                            "WHERE b.chart = ? AND b.judging = ? AND p.ban = 0 ORDER BY b.score DESC, b.play_id ASC",
                            {chart, judging})
                    .rows;
    const auto number = [](const std::optional<std::string>& value) { return value ? std::stoll(*value) : 0; };
    fresh.order.reserve(rows.size());
    fresh.bests.reserve(rows.size());
    fresh.accounts.reserve(rows.size());
    for (const Row& row : rows) {
      // The query's order is that of comes_before, so each row goes in at the end and no places
      // are shifted.
      add(fresh, {number(row[0]), number(row[1]), number(row[2]), row[3].value_or(""), number(row[4]),
                  row[5].value_or(""), row[6].value_or(""), number(row[7])});
    }
  } catch (...) {
    lock.lock();
    reading_ = false;
    // The kept plays can go: a board already read has them in content_, and otherwise the next
    // read finds them in the database.
    while_reading_.clear();
    read_done_.notify_all();
    throw;
  }
  lock.lock();
  for (const BoardPlay& best : while_reading_) add(fresh, best);
  while_reading_.clear();
  std::swap(content_, fresh);  // the board before goes when `fresh` does, after the lock
  read_ = true;
  reading_ = false;
  read_after_ = after;
  version_ = next_board_version();
  read_done_.notify_all();
  // Unlocked by hand because `fresh` is declared after the lock and would otherwise be destroyed,
  // with the whole old board, while the lock is still held.
  lock.unlock();
}

std::shared_ptr<const Board> BoardStandings::current(const std::string& chart, const std::string& judging) {
  constexpr std::size_t boards_kept = 1024;  // beyond, all are forgotten and read again when asked
  watch_bans();
  const std::string key = chart + " " + judging;
  std::shared_ptr<Board> board;
  {
    std::lock_guard lock(mutex_);
    auto found = boards_.find(key);
    if (found == boards_.end()) {
      // Clearing drops only the map's share of each board; a caller that still holds one can go on
      // using it.
      if (boards_.size() >= boards_kept) boards_.clear();
      found = boards_.emplace(key, std::make_shared<Board>()).first;
    }
    board = found->second;
  }
  // Read with the map's mutex released, so a slow query for one board does not hold up requests
  // for the others.
  board->read(pool_, chart, judging);
  return board;
}

bool BoardStandings::at_hand(const std::string& chart, const std::string& judging) {
  std::shared_ptr<Board> board;
  {
    std::lock_guard lock(mutex_);
    // The same test as in watch_bans(), turned round: true when current() would have to query the
    // bans first.
    if (!banned_ || (!watching_ && std::chrono::steady_clock::now() - bans_seen_ >= std::chrono::seconds(1))) {
      return false;  // the bans are to be looked at
    }
    auto found = boards_.find(chart + " " + judging);
    if (found == boards_.end()) return false;
    board = found->second;
  }
  return board->fresh();
}

void BoardStandings::add(const std::string& chart, const std::string& judging, const BoardPlay& best) {
  std::shared_ptr<Board> board;
  {
    std::lock_guard lock(mutex_);
    auto found = boards_.find(chart + " " + judging);
    if (found == boards_.end()) return;
    board = found->second;
  }
  board->add(best);
}

void BoardStandings::forget() {
  std::lock_guard lock(mutex_);
  // The map's mutex is held while each board's is taken. Code called under a board's mutex must
  // therefore never take this one.
  for (auto& [key, board] : boards_) board->forget();
}

// The banned players' count and the sum of their rows: any ban or lifted ban changes it.
std::string BoardStandings::banned_players() {
  const Row row = pool_.acquire()
                      ->query("SELECT COUNT(*), COALESCE(SUM(id), 0) FROM players WHERE ban > 0 OR ban < 0")
                      .rows.at(0);
  return row.at(0).value_or("") + " " + row.at(1).value_or("");
}

// One caller a second looks, while the others go on: a ban shows on the boards by the first
// request after it that comes a second after the last look.
void BoardStandings::watch_bans() {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    if (watching_ || (banned_ && now - bans_seen_ < std::chrono::seconds(1))) return;
    watching_ = true;
  }
  std::optional<std::string> banned;
  try {
    banned = banned_players();
  } catch (...) {
    std::lock_guard lock(mutex_);
    watching_ = false;
    throw;
  }
  std::lock_guard lock(mutex_);
  // The first look has nothing to compare with and only keeps the value.
  if (banned_ && banned != banned_) {
    for (auto& [key, board] : boards_) board->forget();
  }
  banned_ = std::move(banned);
  // The time from before the query, so a ban made during it is looked for again within a second of
  // that start, not of the end.
  bans_seen_ = now;
  watching_ = false;
}

// "play ACCOUNT TOTAL LEVEL AVATAR COUNTRY" then "-" or the new best (CHART JUDGING SCORE
// PLAY PLAYED_AT GRADE PLAY_KEY), then the user id, last since it may hold blanks.
std::string describe(const PlayChange& change) {
  std::string what = "play";
  for (std::int64_t number : {change.account, change.total, change.level, change.avatar, change.country}) {
    what += " " + std::to_string(number);
  }
  if (const auto& board = change.board) {
    const BoardPlay& best = board->best;
    // These fields are read back with >>, so each must be non-empty and free of blanks, or the
    // ones after it shift.
    what += " " + board->chart + " " + board->judging + " " + std::to_string(best.score) + " " +
            std::to_string(best.play) + " " + std::to_string(best.played_at) + " " + best.grade + " " + best.play_key;
  } else {
    what += " -";
  }
  return what + " " + change.player;
}

// Nothing is returned for text that is not a whole play. GameService::forget_ranking takes that as
// a change of another kind and drops its kept ranking.
std::optional<PlayChange> read_play_change(const std::string& what) {
  std::istringstream in(what);
  std::string word, chart;
  PlayChange change;
  if (!(in >> word >> change.account >> change.total >> change.level >> change.avatar >> change.country >> chart) ||
      word != "play") {
    return std::nullopt;
  }
  PlayChange::NewBest board;
  BoardPlay& best = board.best;
  if (chart != "-" && !(in >> board.judging >> best.score >> best.play >> best.played_at >> best.grade >> best.play_key)) {
    return std::nullopt;
  }
  // Exactly one blank is taken off and the rest of the line is the user id, so "play 7 5200 12 3 4
  // - Ann Lee" gives "Ann Lee".
  if (in.get() != ' ' || !std::getline(in, change.player) || change.player.empty()) return std::nullopt;
  if (chart != "-") {
    board.chart = std::move(chart);
    // The text carries account, user id and country once; the best gets its copies here.
    best.account = change.account;
    best.player = change.player;
    best.country = change.country;
    change.board = std::move(board);
  }
  return change;
}

}  // namespace pellomira::server

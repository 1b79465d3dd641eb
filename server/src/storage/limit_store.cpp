/*
 * Throttles login attempts and meters requests by key, with one store that keeps its tables in
 * memory behind a mutex and another that runs SQL against PostgreSQL. begin_attempt reserves a
 * place under way, and settle_attempt must follow to free it and record how the attempt ended.
 * Failures move the key's next allowed time forward by a growing penalty. Stale counts are swept
 * out on the way, at the start of begin_attempt and take_request in both stores.
 */
#include "storage/limit_store.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace pellomira::server {
namespace {

// Past the free failures, the n-th failure makes the next attempt wait 2^(n - free) seconds,
// up to the longest wait.
std::chrono::seconds penalty(int failures, int free_attempts) {
  if (failures < free_attempts) return std::chrono::seconds(0);
  // The cap keeps the shift in range however many failures pile up; 2^16 s is already far past
  // longest_wait. With 5 free attempts the 5th failure costs 1 s, the 8th 8 s, and the 14th 300 s
  // instead of 512.
  int doublings = std::min(failures - free_attempts, 16);
  return std::min<std::chrono::seconds>(std::chrono::seconds(1L << doublings), LimitStore::longest_wait);
}

// Whole seconds, rounded up: a wait of 0.2 s is told as 1 s.
template <class Duration>
long whole_seconds(Duration duration) {
  if (duration <= Duration::zero()) return 0;
  // Rounding up means that a caller who waits the told time does not come back too early: 1.4 s is
  // told as 2.
  return std::max<long>(1, std::chrono::ceil<std::chrono::seconds>(duration).count());
}

// ---- in this process ----

class MemoryLimitStore final : public LimitStore {
 public:
  Begun begin_attempt(const std::string& key, int free_attempts) override {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // Must run before the lookup below: a sweep could erase the very entry that the reference
    // points to.
    forget_old(now);
    Entry& entry = entries_[key];
    // A new entry's next_allowed is the clock's epoch, so the difference is negative and gives no
    // wait.
    if (long wait = whole_seconds(entry.next_allowed - now); wait > 0) return {false, wait, false};
    const bool past_free = entry.failures >= free_attempts;
    // Attempts under way are counted as if they will fail, so a burst cannot outrun the free ones.
    // With 5 free, 3 failures and 1 under way, one more may start (4 < 5), and the next is refused
    // with a wait of 0. Once the free ones are used up, an attempt starts only when no other is
    // under way.
    if (entry.failures + entry.under_way < free_attempts || (past_free && entry.under_way == 0)) {
      ++entry.under_way;
      return {true, 0, past_free};
    }
    return {false, 0, past_free};
  }

  void settle_attempt(const std::string& key, int free_attempts, Outcome outcome) override {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    entry.under_way = std::max(0, entry.under_way - 1);
    // An outcome of `dropped` gives the place back and leaves failures and next_allowed as they
    // were.
    if (outcome == Outcome::failed) fail(entry, free_attempts, Clock::now());
    if (outcome == Outcome::succeeded) {
      entry.failures = 0;
      entry.next_allowed = Clock::now();
    }
  }

  void count_failure(const std::string& key, int free_attempts) override {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    forget_old(now);
    fail(entries_[key], free_attempts, now);
  }

  long wait_seconds(const std::string& key) override {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    return found == entries_.end() ? 0 : whole_seconds(found->second.next_allowed - Clock::now());
  }

  long take_request(const std::string& key, int requests, std::chrono::seconds period) override {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    forget_old(now);
    Period& used = periods_[key];
    // A count of 0 marks an entry just made by the lookup, whose end is not set yet. With 3
    // requests in 60 s, three calls answer 0, and a fourth made 20 s after the first is told 40.
    if (used.count == 0 || now >= used.ends) used = Period{now + period, 0};
    if (used.count >= requests) return whole_seconds(used.ends - now);
    ++used.count;
    return 0;
  }

  bool known_address(const std::string& player, const std::string& client) override {
    std::lock_guard lock(mutex_);
    auto found = known_addresses_.find(player);
    return found != known_addresses_.end() &&
           std::find(found->second.begin(), found->second.end(), client) != found->second.end();
  }

  void remember_address(const std::string& player, const std::string& client) override {
    std::lock_guard lock(mutex_);
    // Only a new player can trigger the clearing; a known one adds no entry to the table.
    if (known_addresses_.size() >= remembered_accounts && !known_addresses_.contains(player)) known_addresses_.clear();
    auto& addresses = known_addresses_[player];
    // Taking the address out first moves a repeated one to the back as the newest, without a
    // duplicate. The front is then the oldest, and it goes when a fifth address arrives.
    std::erase(addresses, client);
    addresses.push_back(client);
    if (addresses.size() > addresses_per_account) addresses.pop_front();
  }

 private:
  using Clock = std::chrono::steady_clock;
  // Accounts whose addresses are kept at all (beyond it the table starts over).
  static constexpr std::size_t remembered_accounts = 100'000;

  struct Entry {
    int failures = 0;
    int under_way = 0;
    Clock::time_point last_failure;
    Clock::time_point next_allowed;
  };
  struct Period {
    Clock::time_point ends;
    int count = 0;
  };

  // Called with mutex_ held. The wait runs from this failure and replaces the earlier one; it is
  // not added to it.
  static void fail(Entry& entry, int free_attempts, Clock::time_point now) {
    entry.failures += 1;
    entry.last_failure = now;
    entry.next_allowed = now + penalty(entry.failures, free_attempts);
  }

  // Keeps the tables from growing without bound under a spray of made-up user ids.
  void forget_old(Clock::time_point now) {
    // Between sweeps, failures older than forget_after still count, since begin_attempt reads the
    // entry as it stands.
    if (now - last_sweep_ < std::chrono::minutes(1)) return;
    last_sweep_ = now;
    std::erase_if(entries_, [&](const auto& item) {
      const Entry& entry = item.second;
      bool stale = entry.failures == 0 || (now - entry.last_failure > forget_after && now >= entry.next_allowed);
      // An entry with an attempt under way stays whatever its age, so settle_attempt still finds
      // it.
      return entry.under_way == 0 && stale;
    });
    std::erase_if(periods_, [&](const auto& item) { return now >= item.second.ends; });
  }

  // Guards all the tables below and last_sweep_; each public method holds it from start to end.
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, Period> periods_;
  std::unordered_map<std::string, std::deque<std::string>> known_addresses_;
  Clock::time_point last_sweep_ = Clock::now();
};

// ---- in PostgreSQL ----

// A statement with its markers filled in: {clock} is the database's time in milliseconds
// (now() is the same all through a statement, and the same clock for every process on any
// machine); {failures} and {under_way} are the counts of the row `t` as they stand then:
// failures after a quiet quarter of an hour, and attempts no process settled within their
// lease (their process died), are forgotten; {penalty} is the wait after one more failure
// and {first_penalty} after the first. The numbers are this file's own, never input.
std::string statement(std::string sql, int free_attempts = 0) {
  // A real attempt lasts as long as a few password hashes.
  constexpr std::int64_t attempt_lease_ms = 60'000;
  constexpr std::int64_t forget_ms = std::chrono::milliseconds(LimitStore::forget_after).count();
  const std::string free = std::to_string(free_attempts);
  // Both conditions must hold: the last failure is old enough and its wait is over. The text is an
  // expression on the row `t`, so a statement using it must give the table that alias.
  const std::string failures = "(CASE WHEN t.failed_at <= {clock} - " + std::to_string(forget_ms) +
                               " AND t.next_allowed_at <= {clock} THEN 0 ELSE t.failures END)";
  // The SQL twin of penalty(), in milliseconds and for one failure more than the row holds: with 5
  // free and 6 failures standing, the 7th gives 1000 * 2^2 = 4000. power() yields a floating-point
  // number, hence the cast. Change both together.
  const std::string next_penalty =
      "(CASE WHEN {failures} + 1 >= {free} THEN LEAST(1000 * power(2, LEAST({failures} + 1 - {free}, 16)), " +
      std::to_string(std::chrono::milliseconds(LimitStore::longest_wait).count()) + ")::bigint ELSE 0 END)";
  // The order matters: {penalty} brings in {failures}, {free} and {clock}, and {failures} and
  // {under_way} bring in {clock}, so a marker has to come before those its text contains. Were
  // {clock} filled in first, the later ones would leave it unreplaced in the SQL.
  const std::pair<const char*, std::string> markers[] = {
      {"{penalty}", next_penalty},
      {"{first_penalty}", std::to_string(std::chrono::milliseconds(penalty(1, free_attempts)).count())},
      {"{failures}", failures},
      {"{under_way}",
       "(CASE WHEN t.started_at <= {clock} - " + std::to_string(attempt_lease_ms) + " THEN 0 ELSE t.under_way END)"},
      {"{free}", free},
      {"{clock}", "(extract(epoch FROM now()) * 1000)::bigint"},
  };
  for (const auto& [marker, text] : markers) {
    const std::string mark = marker;
    // The search goes on behind the inserted text, which is not scanned again for the same marker.
    for (auto at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at + text.size()))
      sql.replace(at, mark.size(), text);
  }
  return sql;
}

long milliseconds_to_seconds(const std::optional<std::string>& milliseconds) {
  return whole_seconds(std::chrono::milliseconds(std::stoll(milliseconds.value_or("0"))));
}

class PostgresLimitStore final : public LimitStore {
 public:
  explicit PostgresLimitStore(ConnectionPool& pool) : pool_(pool) {}

  // One statement starts the attempt when the row allows it; the row's lock orders the
  // attempts of every process.
  Begun begin_attempt(const std::string& key, int free_attempts) override {
    // The sweep has returned its own connection by the time the next line takes one; holding both
    // would block forever on a pool of one.
    sweep();
    auto db = pool_.acquire();
    // A key without a row is inserted with its attempt already under way. For an existing row the
    // WHERE decides: when it is false nothing is updated, RETURNING gives no row, and `started` is
    // false.
    bool started = !db->query(statement(R"(
INSERT INTO login_throttles AS t (throttle_key, failures, failed_at, next_allowed_at, under_way, started_at)
VALUES (?, 0, 0, 0, 1, {clock})
ON CONFLICT (throttle_key) DO UPDATE SET failures = {failures}, under_way = {under_way} + 1, started_at = {clock}
WHERE t.next_allowed_at <= {clock}
  AND ({failures} + {under_way} < {free} OR ({failures} >= {free} AND {under_way} = 0))
RETURNING 1)",
                                        free_attempts),
                              {key})
                        .rows.empty();
    if (started) return {true, 0, false};
    // Why not, for the answer; another process may change it meanwhile, which only
    // changes what a queued attempt sees when it asks again.
    auto rows = db->query(statement("SELECT t.next_allowed_at - {clock}, {failures} >= {free} FROM login_throttles t "
                                    "WHERE t.throttle_key = ?",
                                    free_attempts),
                          {key})
                    .rows;
    // The row was deleted between the two statements: not started and no wait, so the caller may
    // ask again.
    if (rows.empty()) return {};
    // PostgreSQL writes a true boolean as "t". A next allowed time already past gives a negative
    // difference, which becomes 0.
    return {false, milliseconds_to_seconds(rows[0][0]), rows[0][1] == "t"};
  }

  void settle_attempt(const std::string& key, int free_attempts, Outcome outcome) override {
    // The failure and the end of the attempt go into one statement, so no other process sees the
    // place freed before the failure is counted.
    if (outcome == Outcome::failed) return fail(key, free_attempts, 1);
    const char* forget = outcome == Outcome::succeeded ? ", failures = 0, next_allowed_at = 0" : "";
    pool_.acquire()->query(std::string("UPDATE login_throttles SET under_way = GREATEST(under_way - 1, 0)") + forget +
                               " WHERE throttle_key = ?",
                           {key});
  }

  void count_failure(const std::string& key, int free_attempts) override { fail(key, free_attempts, 0); }

  long wait_seconds(const std::string& key) override {
    auto rows =
        pool_.acquire()
            ->query(statement("SELECT next_allowed_at - {clock} FROM login_throttles WHERE throttle_key = ?"), {key})
            .rows;
    return rows.empty() ? 0 : milliseconds_to_seconds(rows[0][0]);
  }

  long take_request(const std::string& key, int requests, std::chrono::seconds period) override {
    sweep();
    // Fills in the two markers statement() does not know and leaves alone. Each is replaced once,
    // and one missing from the SQL would make replace() throw, so the text must contain both
    // exactly once.
    const auto fill = [&](const std::string& sql) {
      std::string text = statement(sql);
      for (auto [mark, value] :
           {std::pair<std::string, std::int64_t>{"{period}", std::chrono::milliseconds(period).count()},
            {"{requests}", requests}})
        text.replace(text.find(mark), mark.size(), std::to_string(value));
      return text;
    };
    auto db = pool_.acquire();
    // With 3 requests allowed, `used` goes 1, 2, 3; then 3 < 3 is false, no row comes back and the
    // quota is full. After the period has ended the same statement restarts at 1, taking the new
    // end from the row it tried to insert.
    bool taken = !db->query(fill(R"(
INSERT INTO request_quotas AS q (quota_key, used, ends_at) VALUES (?, 1, {clock} + {period})
ON CONFLICT (quota_key) DO UPDATE
SET used = CASE WHEN q.ends_at <= {clock} THEN 1 ELSE q.used + 1 END,
    ends_at = CASE WHEN q.ends_at <= {clock} THEN excluded.ends_at ELSE q.ends_at END
WHERE q.ends_at <= {clock} OR q.used < {requests}
RETURNING 1)"),
                            {key})
                      .rows.empty();
    if (taken) return 0;
    auto rows = db->query(statement("SELECT ends_at - {clock} FROM request_quotas WHERE quota_key = ?"), {key}).rows;
    // 0 would mean the request was counted, so a refusal answers at least 1, even if the period
    // ended or the row was swept since the first statement.
    return rows.empty() ? 1 : std::max(1L, milliseconds_to_seconds(rows[0][0]));
  }

  bool known_address(const std::string& player, const std::string& client) override {
    return !pool_.acquire()
                ->query("SELECT 1 FROM login_addresses WHERE player = ? AND client = ?", {player, client})
                .rows.empty();
  }

  void remember_address(const std::string& player, const std::string& client) override {
    auto db = pool_.acquire();
    db->query(statement("INSERT INTO login_addresses (player, client, logged_in_at) VALUES (?, ?, {clock}) "
                        "ON CONFLICT (player, client) DO UPDATE SET logged_in_at = excluded.logged_in_at"),
              {player, client});
    // Runs after the insert so that the new address is among those ranked: the newest four stay,
    // and equal times are ordered by client to keep the choice definite.
    db->query(
        "DELETE FROM login_addresses WHERE player = ? AND client NOT IN (SELECT client FROM login_addresses "
        "WHERE player = ? ORDER BY logged_in_at DESC, client LIMIT " +
            std::to_string(addresses_per_account) + ")",
        {player, player});
  }

 private:
  // A failure, ending `settles` attempts under way (0 or 1).
  void fail(const std::string& key, int free_attempts, int settles) {
    // The insert covers a key without a row, where this is the first failure and nothing is under
    // way. GREATEST keeps the count from going below zero.
    pool_.acquire()->query(statement(R"(
INSERT INTO login_throttles AS t (throttle_key, failures, failed_at, next_allowed_at, under_way, started_at)
VALUES (?, 1, {clock}, {clock} + {first_penalty}, 0, 0)
ON CONFLICT (throttle_key) DO UPDATE
SET failures = {failures} + 1, failed_at = {clock}, next_allowed_at = {clock} + {penalty},
    under_way = GREATEST(t.under_way - )" +
                                         std::to_string(settles) + ", 0)",
                                     free_attempts),
                           {key});
  }

  // Rows nothing counts any more go once a minute, from whichever process comes first.
  void sweep() {
    using namespace std::chrono;
    const auto now = steady_clock::now().time_since_epoch().count();
    auto due = next_sweep_.load();
    // Threads that find the sweep due race to move next_sweep_ on by a minute; the one that
    // succeeds does the deleting and the others carry on without waiting.
    if (now < due || !next_sweep_.compare_exchange_strong(due, now + nanoseconds(minutes(1)).count())) return;
    auto db = pool_.acquire();
    db->query(statement("DELETE FROM login_throttles AS t WHERE {failures} = 0 AND {under_way} = 0"));
    db->query(statement("DELETE FROM request_quotas WHERE ends_at <= {clock}"));
  }

  // Held by reference: the pool must outlive the store.
  ConnectionPool& pool_;
  std::atomic<std::chrono::steady_clock::rep> next_sweep_{0};
};

}  // namespace

std::unique_ptr<LimitStore> memory_limit_store() { return std::make_unique<MemoryLimitStore>(); }

std::unique_ptr<LimitStore> postgresql_limit_store(ConnectionPool& pool) {
  return std::make_unique<PostgresLimitStore>(pool);
}

}  // namespace pellomira::server

/*
 * Makes a key wait longer after repeated failures, limits the requests a key may make in a period,
 * and remembers from which client addresses a player came. Two stores do this behind one
 * interface: one keeps tables in this process under a mutex, the other keeps rows in PostgreSQL,
 * where several processes share the counts. An attempt that begin_attempt lets start counts as
 * under way until settle_attempt is called with the same key. Both stores follow the same penalty
 * curve, and some of their calls sweep out stale entries at most once a minute.
 */
#include "limit_store.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace pellomira::server {
namespace {

// Past the free failures, the n-th failure makes the next attempt wait 2^(n - free) seconds,
// up to the longest wait.
std::chrono::seconds penalty(int failures, int free_attempts) {
  if (failures < free_attempts) return std::chrono::seconds(0);
  // With 5 free attempts the 5th failure gives 1 s and the 7th gives 4 s, unless longest_wait is
  // shorter. The limit of 16 keeps the shift in range however high the count climbs.
  int doublings = std::min(failures - free_attempts, 16);
  return std::min<std::chrono::seconds>(std::chrono::seconds(1L << doublings), LimitStore::longest_wait);
}

// Whole seconds, rounded up: a wait of 0.2 s is told as 1 s.
template <class Duration>
long whole_seconds(Duration duration) {
  if (duration <= Duration::zero()) return 0;
  return std::max<long>(1, std::chrono::ceil<std::chrono::seconds>(duration).count());
}

// ---- in this process ----

class MemoryLimitStore final : public LimitStore {
 public:
  // Returns at once, without queueing the caller. A refusal with seconds means a penalty is
  // running; a refusal with 0 means that other attempts hold the places.
  Begun begin_attempt(const std::string& key, int free_attempts) override {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // Must come before the reference below is taken: a fresh entry counts as stale, so a later
    // sweep could erase the one in use.
    forget_old(now);
    Entry& entry = entries_[key];
    if (long wait = whole_seconds(entry.next_allowed - now); wait > 0) return {false, wait, false};
    const bool past_free = entry.failures >= free_attempts;
    // Attempts under way count as if they had failed already, so parallel ones cannot outrun the
    // limit. With 5 free and 3 failures, two may run at once and a third is refused (3 + 2 is not
    // below 5). Once the free ones are spent, attempts go one at a time.
    if (entry.failures + entry.under_way < free_attempts || (past_free && entry.under_way == 0)) {
      ++entry.under_way;
      return {true, 0, past_free};
    }
    return {false, 0, past_free};
  }

  void settle_attempt(const std::string& key, int free_attempts, Outcome outcome) override {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    // The sweep spares entries with an attempt under way, so a key missing here has none to
    // settle.
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    // Stops at 0, so a settle without a matching begin cannot open extra places.
    entry.under_way = std::max(0, entry.under_way - 1);
    // An outcome that is neither failed nor succeeded only gives the place back; the count and the
    // wait stay as they are.
    if (outcome == Outcome::failed) fail(entry, free_attempts, Clock::now());
    if (outcome == Outcome::succeeded) {
      entry.failures = 0;
      entry.next_allowed = Clock::now();
    }
  }

  // For a failure with no attempt begun, so under_way is left alone.
  void count_failure(const std::string& key, int free_attempts) override {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    forget_old(now);
    fail(entries_[key], free_attempts, now);
  }

  long wait_seconds(const std::string& key) override {
    std::lock_guard lock(mutex_);
    // Looks up without inserting, so asking about an unknown key adds nothing to the table.
    auto found = entries_.find(key);
    return found == entries_.end() ? 0 : whole_seconds(found->second.next_allowed - Clock::now());
  }

  // Returns 0 when the request is taken, else the seconds until the period ends. The period starts
  // with its first request and does not slide: with 10 requests in 60 s, the 11th is refused until
  // the 60 s are over, and the next one then starts a new period.
  long take_request(const std::string& key, int requests, std::chrono::seconds period) override {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    forget_old(now);
    Period& used = periods_[key];
    // A count of 0 marks an entry just made, whose `ends` means nothing yet.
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
    // A new player at the limit empties the whole table; a player already in it can still add
    // addresses.
    if (known_addresses_.size() >= remembered_accounts && !known_addresses_.contains(player)) known_addresses_.clear();
    auto& addresses = known_addresses_[player];
    // Taking the address out and adding it at the back keeps the list free of duplicates and in
    // order of last use, so pop_front drops the one not seen for longest.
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
    // Attempts begun and not yet settled.
    int under_way = 0;
    Clock::time_point last_failure;
    Clock::time_point next_allowed;
  };
  struct Period {
    Clock::time_point ends;
    int count = 0;
  };

  // Needs mutex_ held. The count goes up before penalty() is asked, so this failure is part of its
  // own wait.
  static void fail(Entry& entry, int free_attempts, Clock::time_point now) {
    entry.failures += 1;
    entry.last_failure = now;
    entry.next_allowed = now + penalty(entry.failures, free_attempts);
  }

  // Keeps the tables from growing without bound under a spray of made-up user ids.
  void forget_old(Clock::time_point now) {
    if (now - last_sweep_ < std::chrono::minutes(1)) return;
    last_sweep_ = now;
    std::erase_if(entries_, [&](const auto& item) {
      const Entry& entry = item.second;
      // An entry with failures must be both quiet for long enough and past its wait; erasing it
      // sooner would cut the penalty short.
      bool stale = entry.failures == 0 || (now - entry.last_failure > forget_after && now >= entry.next_allowed);
      return entry.under_way == 0 && stale;
    });
    // take_request would replace an ended period anyway, so erasing it changes no answer.
    std::erase_if(periods_, [&](const auto& item) { return now >= item.second.ends; });
  }

  // Guards the tables below and last_sweep_. The public methods take it; fail() and forget_old()
  // expect it held and must not lock it again.
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, Period> periods_;
  std::unordered_map<std::string, std::deque<std::string>> known_addresses_;
  Clock::time_point last_sweep_ = Clock::now();
};

// ---- in PostgreSQL ----

// Times are the database's clock in milliseconds, the same for every process on any machine.
// The numbers pasted into the statements are this file's own constants, never input.
const std::string now_ms = "(extract(epoch FROM now()) * 1000)::bigint";
constexpr std::int64_t forget_ms = std::chrono::milliseconds(LimitStore::forget_after).count();
// An attempt no process settled within this time (its process died) no longer counts as
// under way. A real attempt lasts as long as a few password hashes.
constexpr std::int64_t attempt_lease_ms = 60'000;

// Takes only an integer, so it can paste nothing but digits and a minus sign into a statement.
// Keys, players and clients go as ? parameters.
std::string number(std::int64_t value) { return std::to_string(value); }

// The row's counts as they stand at `now`: failures after a quiet quarter of an hour, and
// attempts past their lease, are forgotten.
std::string failures_at(const std::string& now) {
  // Returns SQL text, not a count. `now` is itself an expression, and the statement around it must
  // name the login_throttles row `t`.
  return "(CASE WHEN t.failed_at <= " + now + " - " + number(forget_ms) + " AND t.next_allowed_at <= " + now +
         " THEN 0 ELSE t.failures END)";
}
std::string under_way_at(const std::string& now) {
  // A row has one started_at, renewed by each attempt that starts. The lease therefore runs from
  // the newest attempt, and when it ends all attempts of the row are dropped together.
  return "(CASE WHEN t.started_at <= " + now + " - " + number(attempt_lease_ms) + " THEN 0 ELSE t.under_way END)";
}
// penalty() in SQL, in milliseconds.
std::string penalty_ms(const std::string& failures, int free_attempts) {
  const auto longest = std::chrono::milliseconds(LimitStore::longest_wait).count();
  // With 5 free attempts, 7 failures give 1000 * 2^2 = 4000 ms, before the cap. `failures` is
  // pasted without brackets, so it may only hold what still reads right before >= and -, as "... +
  // 1" does.
  return "(CASE WHEN " + failures + " >= " + number(free_attempts) + " THEN LEAST(1000 * power(2, LEAST(" + failures +
         " - " + number(free_attempts) + ", 16)), " + number(longest) + ")::bigint ELSE 0 END)";
}

// The counts live in the rows; the object holds only the pool, which must outlive it, and the time
// of its next sweep.
class PostgresLimitStore final : public LimitStore {
 public:
  explicit PostgresLimitStore(ConnectionPool& pool) : pool_(pool) {}

  // One statement starts the attempt when the row allows it; its lock orders the
  // attempts of every process. "excluded.started_at" is the statement's time.
  Begun begin_attempt(const std::string& key, int free_attempts) override {
    // Runs before a connection is taken, because sweep() takes one itself and the call would
    // otherwise hold two.
    sweep();
    const std::string now = "excluded.started_at";
    const std::string failures = failures_at(now), under_way = under_way_at(now), free = number(free_attempts);
    auto db = pool_.acquire();
    // A key without a row is inserted with one attempt under way. For an existing row, the WHERE
    // holds the same rule as the memory store, on counts aged to the statement's time. When it
    // does not hold, nothing is updated or returned, so an empty result means refused.
    bool started = !db->query("INSERT INTO login_throttles AS t "
                              "(throttle_key, failures, failed_at, next_allowed_at, under_way, started_at) "
                              "VALUES (?, 0, 0, 0, 1, " + now_ms + ") "
                              "ON CONFLICT (throttle_key) DO UPDATE SET failures = " + failures +
                                  ", under_way = " + under_way + " + 1, started_at = " + now +
                                  " WHERE t.next_allowed_at <= " + now + " AND (" + failures + " + " + under_way +
                                  " < " + free + " OR (" + failures + " >= " + free + " AND " + under_way +
                                  " = 0)) RETURNING 1",
                              {key})
                        .rows.empty();
    if (started) return {true, 0, false};
    // Why not, for the answer; another process may change it meanwhile, which only
    // changes what a queued attempt sees when it asks again.
    auto rows = db->query("SELECT t.next_allowed_at - c.now, " + failures_at("c.now") + " >= " + free +
                              " FROM login_throttles t, (SELECT " + now_ms + " AS now) c WHERE t.throttle_key = ?",
                          {key})
                    .rows;
    // The row can be gone by now if a sweep ran between the two statements.
    if (rows.empty()) return {};
    // The difference is negative once the wait is over, and whole_seconds turns that into 0.
    // PostgreSQL writes a true boolean as "t".
    return {false, whole_seconds(std::chrono::milliseconds(std::stoll(rows[0][0].value_or("0")))),
            rows[0][1].value_or("f") == "t"};
  }

  void settle_attempt(const std::string& key, int free_attempts, Outcome outcome) override {
    // fail() counts the failure and ends the attempt in one statement, so no other process sees
    // the place free before the new wait is set.
    if (outcome == Outcome::failed) return fail(key, free_attempts, 1);
    // Success clears the count and the wait in the same update that gives the place back. A key
    // without a row is left without one.
    const char* forget = outcome == Outcome::succeeded ? ", failures = 0, next_allowed_at = 0" : "";
    pool_.acquire()->query(
        std::string("UPDATE login_throttles SET under_way = GREATEST(under_way - 1, 0)") + forget +
            " WHERE throttle_key = ?",
        {key});
  }

  void count_failure(const std::string& key, int free_attempts) override { fail(key, free_attempts, 0); }

  long wait_seconds(const std::string& key) override {
    auto rows = pool_.acquire()
                    ->query("SELECT next_allowed_at - " + now_ms + " FROM login_throttles WHERE throttle_key = ?", {key})
                    .rows;
    if (rows.empty()) return 0;
    return whole_seconds(std::chrono::milliseconds(std::stoll(rows[0][0].value_or("0"))));
  }

  long take_request(const std::string& key, int requests, std::chrono::seconds period) override {
    sweep();
    // The insert offers now + period as ends_at, so taking the period off again gives the
    // statement's time. At 1000000 ms with a period of 60 s it offers 1060000, and 1060000 - 60000
    // is 1000000.
    const std::string now = "(excluded.ends_at - " + number(std::chrono::milliseconds(period).count()) + ")";
    auto db = pool_.acquire();
    // Checking and counting in one statement keeps two processes from both taking the last
    // request. A new key or an ended period starts at 1; a full period fails the WHERE and returns
    // no row.
    bool taken = !db->query("INSERT INTO request_quotas AS q (quota_key, used, ends_at) VALUES (?, 1, " + now_ms +
                                " + " + number(std::chrono::milliseconds(period).count()) +
                                ") ON CONFLICT (quota_key) DO UPDATE SET "
                                "used = CASE WHEN q.ends_at <= " + now + " THEN 1 ELSE q.used + 1 END, "
                                "ends_at = CASE WHEN q.ends_at <= " + now + " THEN excluded.ends_at ELSE q.ends_at END "
                                "WHERE q.ends_at <= " + now + " OR q.used < " + number(requests) + " RETURNING 1",
                            {key})
                      .rows.empty();
    if (taken) return 0;
    auto rows = db->query("SELECT ends_at - " + now_ms + " FROM request_quotas WHERE quota_key = ?", {key}).rows;
    // At least 1 on both returns below: 0 would tell the caller that the request was taken, even
    // if the period ended between the two statements.
    if (rows.empty()) return 1;
    return std::max(1L, whole_seconds(std::chrono::milliseconds(std::stoll(rows[0][0].value_or("0")))));
  }

  bool known_address(const std::string& player, const std::string& client) override {
    return !pool_.acquire()
                ->query("SELECT 1 FROM login_addresses WHERE player = ? AND client = ?", {player, client})
                .rows.empty();
  }

  void remember_address(const std::string& player, const std::string& client) override {
    auto db = pool_.acquire();
    // A known address gets a new time, so it counts among the newest when the next statement trims
    // the list.
    db->query("INSERT INTO login_addresses (player, client, logged_in_at) VALUES (?, ?, " + now_ms +
                  ") ON CONFLICT (player, client) DO UPDATE SET logged_in_at = excluded.logged_in_at",
              {player, client});
    // Keeps the addresses with the latest times; ordering by client as well settles which stay
    // when times are equal.
    db->query("DELETE FROM login_addresses WHERE player = ? AND client NOT IN (SELECT client FROM login_addresses "
              "WHERE player = ? ORDER BY logged_in_at DESC, client LIMIT " + number(addresses_per_account) + ")",
              {player, player});
  }

 private:
  // A failure, ending `settles` attempts under way (0 or 1).
  void fail(const std::string& key, int free_attempts, int settles) {
    // The aged count is taken from the row, and "+ 1" adds this failure. With 5 free and 4 earlier
    // failures, penalty_ms sees 4 + 1 and gives 1000 ms. After a long enough quiet time the count
    // restarts at 1.
    const std::string failures = failures_at("excluded.failed_at");
    pool_.acquire()->query(
        "INSERT INTO login_throttles AS t (throttle_key, failures, failed_at, next_allowed_at, under_way, started_at) "
        "VALUES (?, 1, " + now_ms + ", " + now_ms + " + " + penalty_ms("1", free_attempts) + ", 0, 0) "
        "ON CONFLICT (throttle_key) DO UPDATE SET failures = " + failures + " + 1, failed_at = excluded.failed_at, "
        "next_allowed_at = excluded.failed_at + " + penalty_ms(failures + " + 1", free_attempts) +
            ", under_way = GREATEST(t.under_way - " + number(settles) + ", 0)",
        {key});
  }

  // Rows nothing counts any more go once a minute, from whichever process comes first.
  void sweep() {
    // This process's clock only paces the sweeps; the age of the rows is judged by the database's
    // clock.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto due = next_sweep_.load();
    // When several threads find the sweep due, the exchange lets one through and the others
    // return. next_sweep_ starts at 0, so the first call sweeps. The minute is added in
    // nanoseconds, which relies on steady_clock ticking in them.
    if (now < due || !next_sweep_.compare_exchange_strong(due, now + std::chrono::nanoseconds(std::chrono::minutes(1)).count()))
      return;
    auto db = pool_.acquire();
    // A row with an attempt still inside its lease stays, or its settling would find no row.
    db->query("DELETE FROM login_throttles AS t WHERE (t.failures = 0 OR " + failures_at(now_ms) +
              " = 0) AND " + under_way_at(now_ms) + " = 0");
    db->query("DELETE FROM request_quotas WHERE ends_at <= " + now_ms);
  }

  ConnectionPool& pool_;
  std::atomic<std::chrono::steady_clock::rep> next_sweep_{0};
};

}  // namespace

std::unique_ptr<LimitStore> memory_limit_store() { return std::make_unique<MemoryLimitStore>(); }

// The store keeps a reference to the pool, so the pool must outlive it.
std::unique_ptr<LimitStore> postgresql_limit_store(ConnectionPool& pool) {
  return std::make_unique<PostgresLimitStore>(pool);
}

}  // namespace pellomira::server

// Where the throttles and quotas keep their counts. With SQLite the server is one process
// and keeps them in its memory. With PostgreSQL several server processes share the
// database, and a guesser who spreads a burst over them must be counted once: the counts
// then live in the database, and each step (start an attempt, settle it, take a request
// of a quota) is one statement, decided under the row's lock whichever process sends it.
//
// A key names one count: the throttles and quotas put their own kind in front of it, so
// that a user id never meets a client address of the same spelling.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "storage/database.hpp"

namespace pellomira::server {

class LimitStore {
 public:
  virtual ~LimitStore() = default;

  // A login throttle's key: after `free_attempts` failures each further attempt waits 1, 2,
  // 4 ... up to 300 seconds after the last failure, and only one may be under way.
  struct Begun {
    bool started = false;    // counted as under way until settled
    long wait = 0;           // else seconds to wait for the failures, or 0 when
    bool past_free = false;  // ... it is for the attempts under way: past the free ones
  };
  virtual Begun begin_attempt(const std::string& key, int free_attempts) = 0;
  enum class Outcome { failed, succeeded, dropped };
  // Ends an attempt begun above. `succeeded` forgets the key's failures.
  virtual void settle_attempt(const std::string& key, int free_attempts, Outcome outcome) = 0;
  // A failure found without an attempt (a recovery for the wrong address).
  virtual void count_failure(const std::string& key, int free_attempts) = 0;
  virtual long wait_seconds(const std::string& key) = 0;

  // A quota of `requests` in `period` from a key's first request: counts one and answers 0,
  // or, when it is used up, counts nothing and answers the seconds until the period ends.
  virtual long take_request(const std::string& key, int requests, std::chrono::seconds period) = 0;

  // The last few addresses each account logged in from.
  virtual bool known_address(const std::string& player, const std::string& client) = 0;
  virtual void remember_address(const std::string& player, const std::string& client) = 0;

  static constexpr std::chrono::seconds longest_wait{300};
  static constexpr std::chrono::minutes forget_after{15};
  static constexpr std::size_t addresses_per_account = 4;
};

std::unique_ptr<LimitStore> memory_limit_store();
// Keeps the counts in the tables of the schema's shared limits, through the pool.
std::unique_ptr<LimitStore> postgresql_limit_store(ConnectionPool& pool);

}  // namespace pellomira::server

// Slows down guessing: after a few failures under one key (a user id asked from one client
// address, a client address whatever it asks, a user id from every address) each further
// attempt must wait twice as long as the one before, up to five minutes, and only one may
// be under way at a time. Attempts made while waiting are refused without checking
// anything. An attempt is announced before its password is checked and counts as under
// way until it is settled, so simultaneous guesses get no more checks than guesses one
// after the other: while the attempts under way could use up the free ones, a new attempt
// waits (a little while, and only a few of them in each process) for one to be settled.
// The counts live in the limit store: in this process, or in the database that every
// server process shares.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

#include "storage/limit_store.hpp"

namespace pellomira::server {

class LoginThrottle {
 public:
  // `kind` goes before every key in the store.
  LoginThrottle(LimitStore& store, std::string kind, int free_attempts)
      : store_(store), kind_(std::move(kind) + " "), free_attempts_(free_attempts) {}

  // How long a new attempt waits at most for those under way.
  static constexpr std::chrono::seconds longest_queue{5};

  // Starts an attempt of `key`: a wait of 0 when it may go on (it is then under way until
  // settled by one of the three calls below), else the seconds to wait, and nothing is
  // counted. `crowded`: the wait is for the attempts under way, not for failures.
  struct Start {
    long wait = 0;
    bool crowded = false;
  };
  Start attempt(const std::string& key);
  void attempt_failed(const std::string& key) { settle(key, LimitStore::Outcome::failed); }
  // Forgets the key's failures.
  void attempt_succeeded(const std::string& key) { settle(key, LimitStore::Outcome::succeeded); }
  // The attempt was not made, or succeeded where the failures are to be kept.
  void attempt_dropped(const std::string& key) { settle(key, LimitStore::Outcome::dropped); }

  // For failures that are found without an attempt (a recovery for the wrong address).
  long wait_seconds(const std::string& key) { return store_.wait_seconds(kind_ + key); }
  void failed(const std::string& key) { store_.count_failure(kind_ + key, free_attempts_); }

 private:
  void settle(const std::string& key, LimitStore::Outcome outcome);

  LimitStore& store_;
  const std::string kind_;
  const int free_attempts_;
  // The attempts of this process that wait for those under way, per key. An attempt
  // settled in another process is seen when a waiting one asks the store again.
  std::mutex mutex_;
  std::condition_variable settled_;
  std::unordered_map<std::string, int> queued_;
};

}  // namespace pellomira::server

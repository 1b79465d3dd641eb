// Slows down guessing: after a few failures under one key (a user id asked from one client
// address, a client address whatever it asks, a user id from every address) each further
// attempt must wait twice as long as the one before, up to five minutes, and only one may
// be under way at a time. Attempts made while waiting are refused without checking
// anything. An attempt is announced before its password is checked and counts as under
// way until it is settled, so simultaneous guesses get no more checks than guesses one
// after the other: while the attempts under way could use up the free ones, a new attempt
// waits (a little while, and only a few of them) for one to be settled. The counts live in
// this process and are forgotten after 15 quiet minutes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pellomira::server {

class LoginThrottle {
 public:
  explicit LoginThrottle(int free_attempts) : free_attempts_(free_attempts) {}

  static constexpr std::chrono::seconds longest_wait{300};
  static constexpr std::chrono::minutes forget_after{15};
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
  void attempt_failed(const std::string& key);
  // Forgets the key's failures.
  void attempt_succeeded(const std::string& key);
  // The attempt was not made, or succeeded where the failures are to be kept.
  void attempt_dropped(const std::string& key);

  // For failures that are found without an attempt (a recovery for the wrong address).
  long wait_seconds(const std::string& key);
  void failed(const std::string& key);

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    int failures = 0;
    int under_way = 0;
    int queued = 0;
    Clock::time_point last;
    Clock::time_point next_allowed;
  };
  static long seconds_until(Clock::time_point then, Clock::time_point now);
  void count_failure(Entry& entry, Clock::time_point now);
  void settle(const std::string& key, bool failure, bool success);
  void forget_old(Clock::time_point now);

  const int free_attempts_;
  std::mutex mutex_;
  std::condition_variable settled_;
  std::unordered_map<std::string, Entry> entries_;
  Clock::time_point last_sweep_ = Clock::now();
};

}  // namespace pellomira::server

// Slows down guessing: after a few attempts under one key (a user id asked from one client
// address, a client address whatever it asks, a user id from every address) each further
// attempt must wait twice as long as the one before, up to five minutes. Attempts made
// while waiting are refused without checking anything. An attempt counts the moment it
// starts, before its password is checked, so a burst of simultaneous guesses gets no more
// checks than one guess after the other; a success gives its count back. The counts live
// in this process and are forgotten after 15 quiet minutes.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pellomira::server {

class LoginThrottle {
 public:
  explicit LoginThrottle(int free_attempts) : free_attempts_(free_attempts) {}

  static constexpr std::chrono::seconds longest_wait{300};
  static constexpr std::chrono::minutes forget_after{15};

  // Seconds left before `key` may try again; 0 when it may try now.
  long wait_seconds(const std::string& key);
  // Counts an attempt that is about to be made, unless `key` must wait: then nothing is
  // counted and the seconds left are returned.
  long attempt(const std::string& key);
  // Counts a failure that was not announced with attempt().
  void failed(const std::string& key);
  // Takes one counted attempt back (it succeeded, or was never made).
  void refund(const std::string& key);
  // Forgets every failure of `key`.
  void succeeded(const std::string& key);

 private:
  using Clock = std::chrono::steady_clock;
  struct Failures {
    int count = 0;
    Clock::time_point last;
    Clock::time_point next_allowed;
  };
  long wait_locked(const std::string& key, Clock::time_point now) const;
  void count_locked(const std::string& key, Clock::time_point now);
  void forget_old(Clock::time_point now);

  const int free_attempts_;
  std::mutex mutex_;
  std::unordered_map<std::string, Failures> failures_;
  Clock::time_point last_sweep_ = Clock::now();
};

}  // namespace pellomira::server

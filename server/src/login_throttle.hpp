// Slows down guessing: after a few failed password checks under one key (a user id asked
// from one client address, or a client address whatever it asks), each further attempt
// must wait twice as long as the one before, up to five minutes. Attempts made while
// waiting are refused without checking anything. The counts live in this process; a
// success clears them.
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
  void failed(const std::string& key);
  void succeeded(const std::string& key);

 private:
  using Clock = std::chrono::steady_clock;
  struct Failures {
    int count = 0;
    Clock::time_point last;
    Clock::time_point next_allowed;
  };
  void forget_old(Clock::time_point now);

  const int free_attempts_;
  std::mutex mutex_;
  std::unordered_map<std::string, Failures> failures_;
  Clock::time_point last_sweep_ = Clock::now();
};

}  // namespace pellomira::server

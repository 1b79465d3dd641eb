#include "login_throttle.hpp"

#include <algorithm>

namespace pellomira::server {

long LoginThrottle::wait_seconds(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = failures_.find(key);
  if (found == failures_.end()) return 0;
  auto left = found->second.next_allowed - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return std::max<long>(1, std::chrono::ceil<std::chrono::seconds>(left).count());
}

void LoginThrottle::failed(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto now = Clock::now();
  forget_old(now);
  Failures& entry = failures_[key];
  entry.count += 1;
  entry.last = now;
  if (entry.count >= free_attempts_) {
    int doublings = std::min(entry.count - free_attempts_, 16);
    auto wait = std::min<std::chrono::seconds>(std::chrono::seconds(1L << doublings), longest_wait);
    entry.next_allowed = now + wait;
  }
}

void LoginThrottle::succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  failures_.erase(key);
}

// Keeps the table from growing without bound under a spray of made-up user ids.
void LoginThrottle::forget_old(Clock::time_point now) {
  if (now - last_sweep_ < std::chrono::minutes(1)) return;
  last_sweep_ = now;
  std::erase_if(failures_, [&](const auto& item) {
    return now - item.second.last > forget_after && now >= item.second.next_allowed;
  });
}

}  // namespace pellomira::server

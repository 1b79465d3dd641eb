#include "login_throttle.hpp"

#include <algorithm>

namespace pellomira::server {
namespace {

template <class Clock>
typename Clock::time_point next_allowed(int count, int free_attempts, typename Clock::time_point now) {
  if (count < free_attempts) return now;
  int doublings = std::min(count - free_attempts, 16);
  return now + std::min<std::chrono::seconds>(std::chrono::seconds(1L << doublings), LoginThrottle::longest_wait);
}

}  // namespace

long LoginThrottle::wait_locked(const std::string& key, Clock::time_point now) const {
  auto found = failures_.find(key);
  if (found == failures_.end()) return 0;
  auto left = found->second.next_allowed - now;
  if (left <= Clock::duration::zero()) return 0;
  return std::max<long>(1, std::chrono::ceil<std::chrono::seconds>(left).count());
}

void LoginThrottle::count_locked(const std::string& key, Clock::time_point now) {
  forget_old(now);
  Failures& entry = failures_[key];
  entry.count += 1;
  entry.last = now;
  entry.next_allowed = next_allowed<Clock>(entry.count, free_attempts_, now);
}

long LoginThrottle::wait_seconds(const std::string& key) {
  std::lock_guard lock(mutex_);
  return wait_locked(key, Clock::now());
}

long LoginThrottle::attempt(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto now = Clock::now();
  if (long wait = wait_locked(key, now); wait > 0) return wait;
  count_locked(key, now);
  return 0;
}

void LoginThrottle::failed(const std::string& key) {
  std::lock_guard lock(mutex_);
  count_locked(key, Clock::now());
}

// The wait that the refunded attempt started is lifted with it.
void LoginThrottle::refund(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = failures_.find(key);
  if (found == failures_.end()) return;
  Failures& entry = found->second;
  if (--entry.count <= 0) {
    failures_.erase(found);
    return;
  }
  if (entry.count < free_attempts_) entry.next_allowed = entry.last;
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

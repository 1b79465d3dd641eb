/*
 * Slows repeated failures per key within one process, and holds a caller's thread while earlier
 * attempts on the same key are decided. attempt() lets the caller start, queues it, or sends it
 * away with seconds to wait. An attempt that starts must be ended by attempt_failed,
 * attempt_succeeded or attempt_dropped, which go through settle() and wake the queue. mutex_
 * guards the entries and is let go while a caller waits.
 */
#include "login_throttle.hpp"

#include <algorithm>

namespace pellomira::server {

long LoginThrottle::seconds_until(Clock::time_point then, Clock::time_point now) {
  if (then <= now) return 0;
  return std::max<long>(1, std::chrono::ceil<std::chrono::seconds>(then - now).count());
}

void LoginThrottle::count_failure(Entry& entry, Clock::time_point now) {
  entry.failures += 1;
  entry.last = now;
  entry.next_allowed = now;
  if (entry.failures >= free_attempts_) {
    // With 3 free attempts the 3rd failure costs 1 s and the 6th costs 2^3 = 8 s, up to
    // longest_wait. The limit of 16 keeps the shift in range.
    int doublings = std::min(entry.failures - free_attempts_, 16);
    entry.next_allowed += std::min<std::chrono::seconds>(std::chrono::seconds(1L << doublings), longest_wait);
  }
}

LoginThrottle::Start LoginThrottle::attempt(const std::string& key) {
  std::unique_lock lock(mutex_);
  forget_old(Clock::now());
  Entry& entry = entries_[key];  // stays in place: forget_old skips entries in use
  // Set once before the loop, so being woken without getting a place does not lengthen the stay.
  const auto give_up = Clock::now() + longest_queue;
  for (;;) {
    auto now = Clock::now();
    // Checked again after each wake: a failure settled meanwhile sends the queued callers away
    // with its wait.
    if (long wait = seconds_until(entry.next_allowed, now); wait > 0) return {wait, false};
    bool past_free = entry.failures >= free_attempts_;
    if (entry.failures + entry.under_way < free_attempts_ || (past_free && entry.under_way == 0)) {
      ++entry.under_way;
      return {};
    }
    // Past the free attempts one at a time; before, a few may queue for the ones under way.
    if (past_free || entry.queued >= 2 * free_attempts_ || now >= give_up) return {1, !past_free};
    // Waiting releases the mutex, so a sweep may run meanwhile; the raised count keeps it from
    // erasing the entry that `entry` refers to.
    ++entry.queued;
    settled_.wait_until(lock, give_up);
    --entry.queued;
  }
}

void LoginThrottle::settle(const std::string& key, bool failure, bool success) {
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    entry.under_way = std::max(0, entry.under_way - 1);
    if (failure) count_failure(entry, Clock::now());
    if (success) {
      entry.failures = 0;
      entry.next_allowed = Clock::now();
    }
  }
  // Waiters of all keys share settled_, so waking just one could reach a caller of another key.
  // Those who still find no place queue again.
  settled_.notify_all();
}

void LoginThrottle::attempt_failed(const std::string& key) { settle(key, true, false); }
void LoginThrottle::attempt_succeeded(const std::string& key) { settle(key, false, true); }
void LoginThrottle::attempt_dropped(const std::string& key) { settle(key, false, false); }

long LoginThrottle::wait_seconds(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  return found == entries_.end() ? 0 : seconds_until(found->second.next_allowed, Clock::now());
}

void LoginThrottle::failed(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto now = Clock::now();
  forget_old(now);
  count_failure(entries_[key], now);
}

// Keeps the table from growing without bound under a spray of made-up user ids.
void LoginThrottle::forget_old(Clock::time_point now) {
  if (now - last_sweep_ < std::chrono::minutes(1)) return;
  last_sweep_ = now;
  std::erase_if(entries_, [&](const auto& item) {
    const Entry& entry = item.second;
    // A queued caller holds a reference to its entry, so the entry must stay even with nothing
    // under way.
    bool idle = entry.under_way == 0 && entry.queued == 0;
    bool stale = entry.failures == 0 || (now - entry.last > forget_after && now >= entry.next_allowed);
    return idle && stale;
  });
}

}  // namespace pellomira::server

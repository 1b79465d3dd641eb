#include "accounts/login_throttle.hpp"

#include <algorithm>

namespace pellomira::server {
namespace {

// How often a waiting attempt asks the store again for settlements it was not woken for.
constexpr std::chrono::milliseconds recheck{50};

}  // namespace

LoginThrottle::Start LoginThrottle::attempt(const std::string& key) {
  const auto give_up = std::chrono::steady_clock::now() + longest_queue;
  std::unique_lock lock(mutex_);
  for (;;) {
    lock.unlock();
    LimitStore::Begun begun = store_.begin_attempt(kind_ + key, free_attempts_);
    lock.lock();
    if (begun.started) return {};
    if (begun.wait > 0) return {begun.wait, false};
    // Past the free attempts one at a time; before, a few may queue for the ones under way.
    const auto now = std::chrono::steady_clock::now();
    if (begun.past_free) return {1, false};
    if (queued_[key] >= 2 * free_attempts_ || now >= give_up) {
      if (queued_[key] == 0) queued_.erase(key);
      return {1, true};
    }
    ++queued_[key];
    settled_.wait_until(lock, std::min(give_up, now + recheck));
    if (--queued_[key] == 0) queued_.erase(key);
  }
}

void LoginThrottle::settle(const std::string& key, LimitStore::Outcome outcome) {
  store_.settle_attempt(kind_ + key, free_attempts_, outcome);
  settled_.notify_all();
}

}  // namespace pellomira::server

/*
 * Counts requests per key in fixed periods under one mutex, and clears out expired keys at most
 * once a minute, inside take() itself.
 */
#include "request_quota.hpp"

#include <algorithm>

namespace pellomira::server {

long RequestQuota::take(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto now = Clock::now();
  if (now - last_sweep_ >= std::chrono::minutes(1)) {
    last_sweep_ = now;
    std::erase_if(periods_, [&](const auto& item) { return now - item.second.start >= period_; });
  }
  Period& period = periods_[key];
  // A key new to the map has used == 0, so its period starts here.
  if (period.used == 0 || now - period.start >= period_) period = Period{now, 0};
  if (period.used >= requests_) {
    return std::max<long>(1, std::chrono::ceil<std::chrono::seconds>(period.start + period_ - now).count());
  }
  ++period.used;
  return 0;
}

}  // namespace pellomira::server

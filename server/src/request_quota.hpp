// At most a fixed number of requests of one kind per key (a client address) in a period:
// registrations and password recoveries, which make accounts, hash or send mail. The
// requests are counted in this process; a period starts with a key's first request.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pellomira::server {

class RequestQuota {
 public:
  RequestQuota(int requests, std::chrono::seconds period) : requests_(requests), period_(period) {}

  // Counts a request of `key`; when the quota is used up nothing is counted and the
  // seconds until the period ends are returned, else 0.
  long take(const std::string& key);

 private:
  using Clock = std::chrono::steady_clock;
  struct Period {
    Clock::time_point start;
    int used = 0;
  };

  const int requests_;
  const std::chrono::seconds period_;
  std::mutex mutex_;
  std::unordered_map<std::string, Period> periods_;
  Clock::time_point last_sweep_ = Clock::now();
};

}  // namespace pellomira::server

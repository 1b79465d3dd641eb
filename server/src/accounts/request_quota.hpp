// At most a fixed number of requests of one kind per key (a client address) in a period:
// registrations and password recoveries, which make accounts, hash or send mail. A period
// starts with a key's first request. The requests are counted in the limit store: in this
// process, or in the database that every server process shares.
#pragma once

#include <chrono>
#include <string>

#include "storage/limit_store.hpp"

namespace pellomira::server {

class RequestQuota {
 public:
  // `kind` goes before every key in the store.
  RequestQuota(LimitStore& store, std::string kind, int requests, std::chrono::seconds period)
      : store_(store), kind_(std::move(kind) + " "), requests_(requests), period_(period) {}

  // Counts a request of `key`; when the quota is used up nothing is counted and the
  // seconds until the period ends are returned, else 0.
  long take(const std::string& key) { return store_.take_request(kind_ + key, requests_, period_); }

 private:
  LimitStore& store_;
  const std::string kind_;
  const int requests_;
  const std::chrono::seconds period_;
};

}  // namespace pellomira::server

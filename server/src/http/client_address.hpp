// The address a request comes from, which the throttles count by. Behind a reverse proxy
// the peer of every request is the proxy; only for the peers the operator names as trusted
// proxies (--trusted-proxy) is the client the address that the proxy wrote into
// X-Forwarded-For. From any other peer the header is ignored, since anyone can write it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pellomira::server {

// `text` as one IP address in its usual form (an IPv4 address mapped into IPv6 as IPv4),
// or nothing when it is not an address.
std::optional<std::string> normal_address(std::string_view text);

class TrustedProxies {
 public:
  // Throws std::invalid_argument when `address` is not an IP address.
  void add(const std::string& address);

  // `forwarded_for` holds the X-Forwarded-For headers in the order they came. Each proxy
  // appends the address it was reached from, so the list is read from its end: past the
  // trusted proxies, the first address is the client's. An entry that is not an address
  // ends the reading at the proxy that passed it on.
  std::string client(const std::string& peer, const std::vector<std::string>& forwarded_for) const;

 private:
  std::set<std::string> addresses_;
};

}  // namespace pellomira::server

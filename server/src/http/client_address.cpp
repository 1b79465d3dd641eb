/*
 * Addresses are compared as strings, so both the trusted set and every address checked against it
 * first pass through normal_address(), which gives one spelling per address. client() starts at
 * the peer and moves back through the forwarded hops while the current address is trusted.
 */
#include "http/client_address.hpp"

#include <arpa/inet.h>

#include <cstring>
#include <stdexcept>

namespace pellomira::server {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> normal_address(std::string_view text) {
  text = trimmed(text);
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  // INET6_ADDRSTRLEN counts the terminating null, so text of that length or more cannot be an
  // address.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  std::string copy(text);
  char out[INET6_ADDRSTRLEN];
  in_addr v4{};
  if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1) return ::inet_ntop(AF_INET, &v4, out, sizeof out);
  in6_addr v6{};
  if (::inet_pton(AF_INET6, copy.c_str(), &v6) != 1) return std::nullopt;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    // The IPv4 address is the last 4 of the 16 bytes, already in network order.
    std::memcpy(&v4, v6.s6_addr + 12, 4);
    return ::inet_ntop(AF_INET, &v4, out, sizeof out);
  }
  return ::inet_ntop(AF_INET6, &v6, out, sizeof out);
}

void TrustedProxies::add(const std::string& address) {
  auto normal = normal_address(address);
  if (!normal) throw std::invalid_argument("--trusted-proxy needs an IP address, got \"" + address + "\"");
  addresses_.insert(*normal);
}

std::string TrustedProxies::client(const std::string& peer, const std::vector<std::string>& forwarded_for) const {
  std::string client = normal_address(peer).value_or(peer);
  if (!addresses_.contains(client)) return client;
  std::vector<std::string_view> hops;
  for (const std::string& header : forwarded_for) {
    std::string_view rest = header;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      hops.push_back(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  // With P and Q trusted, peer P and the header "X, C, Q" give Q, then C; C is not trusted, so the
  // loop ends and X, which the client may have written itself, is never read.
  for (auto hop = hops.rbegin(); hop != hops.rend() && addresses_.contains(client); ++hop) {
    auto address = normal_address(*hop);
    if (!address) break;
    client = *address;
  }
  return client;
}

}  // namespace pellomira::server

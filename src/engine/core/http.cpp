/*
 * Turns requests into text and addresses into parts, without doing any network work. Values pass
 * through url_encode into form_body, and build_query puts that same text behind a path. In the
 * other direction, split_url cuts an address into views, from which url_for_log rebuilds a shorter
 * address and is_loopback_address takes the host to test. The http_backend helpers word error
 * messages and merge progress events in a queue the caller owns. Nothing here keeps state or
 * locks, so a queue shared between threads must be guarded by the caller, as Worker::report does
 * with its mutex.
 */
#include "engine/core/http.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "engine/core/http_backend.hpp"

namespace engine {

namespace http_backend {

std::string over_limit(std::int64_t max_bytes) {
  return "larger than the limit of " + std::to_string(max_bytes) + " bytes";
}

// Whole seconds read as seconds and the rest stays exact: 30000 gives "30 s", 1500 gives "1500
// ms".
std::string seconds_text(std::chrono::milliseconds time) {
  const auto ms = time.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

void queue_event(std::vector<HttpEvent>& events, HttpEvent event) {
  if (event.kind == HttpEvent::progress) {
    // Searching from the back finds this request's newest event. Only if that one is progress is
    // it overwritten, in its old place, so other requests' events keep their order and a final
    // event is never replaced.
    const auto last =
        std::find_if(events.rbegin(), events.rend(), [&](const HttpEvent& e) { return e.id == event.id; });
    if (last != events.rend() && last->kind == HttpEvent::progress) {
      *last = std::move(event);
      return;
    }
  }
  events.push_back(std::move(event));
}

}  // namespace http_backend

std::string url_encode(std::string_view value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size() * 3);
  for (const char c : value) {
    // A plain char may be negative, and its shifted value would then index before the digits. As
    // unsigned, byte 0xC3 gives 12 and 3, so "%C3".
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(digits[byte >> 4]);
      encoded.push_back(digits[byte & 15]);
    }
  }
  return encoded;
}

std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string body;
  for (const auto& [key, value] : pairs) {
    // Even an empty key and value leave "=" in the body, so it is empty only before the first
    // pair.
    if (!body.empty()) body += '&';
    body += url_encode(key);
    body += '=';
    body += url_encode(value);
  }
  return body;
}

std::string build_query(std::string_view path, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string query(path);
  if (!pairs.empty()) query += '?' + form_body(pairs);
  return query;
}

namespace {

// The parts of "scheme://user@host:port/path?query#fragment" the helpers below need.
struct UrlParts {
  std::string_view scheme_and_slashes;  // "http://"
  std::string_view authority;           // "user@host:port"
  std::string_view path;                // "/path", without query and fragment
};

// The parts are views into the caller's text and must not outlive it. Without "://" the text is
// read as starting with the authority.
UrlParts split_url(std::string_view url) {
  UrlParts parts;
  const size_t scheme_end = url.find("://");
  if (scheme_end != std::string_view::npos) {
    parts.scheme_and_slashes = url.substr(0, scheme_end + 3);
    url.remove_prefix(scheme_end + 3);
  }
  // npos is the largest size_t, so min turns "not found" into the end of the text.
  const size_t authority_end = std::min(url.find_first_of("/?#"), url.size());
  parts.authority = url.substr(0, authority_end);
  url.remove_prefix(authority_end);
  parts.path = url.substr(0, std::min(url.find_first_of("?#"), url.size()));
  return parts;
}

std::string_view host_of(std::string_view authority) {
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  // An IPv6 host has colons of its own, so its brackets mark its end: "[::1]:8080" has ']' at 4,
  // and substr(1, 3) gives "::1".
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    return authority.substr(1, close == std::string_view::npos ? close : close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool is_loopback_host(std::string_view host) {
  std::string name(host);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name == "localhost" || name.ends_with(".localhost")) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

}  // namespace

std::string url_for_log(std::string_view url) {
  const UrlParts parts = split_url(url);
  std::string_view authority = parts.authority;
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  return std::string(parts.scheme_and_slashes) + std::string(authority) + std::string(parts.path);
}

bool is_loopback_address(std::string_view url) { return is_loopback_host(host_of(split_url(url).authority)); }

}  // namespace engine

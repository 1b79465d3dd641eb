/*
 * Decides from the bytes received so far whether the first request is complete, needs more bytes
 * or is refused, and separately fits requested byte ranges to a file's size. Framing keeps no
 * state: each call scans the header from its start, so the caller repeats it with the grown
 * buffer. Bytes beyond the returned length are not part of that request.
 */
#include "request_framing.hpp"

#include <algorithm>
#include <charconv>

namespace pellomira::server {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

Framing refused(int status, std::string reason) {
  Framing framing;
  framing.kind = Framing::Kind::refused;
  framing.status = status;
  framing.reason = std::move(reason);
  return framing;
}

}  // namespace

Framing frame_request(std::string_view received, const RequestLimits& limits) {
  // The blank line may start at offset header_bytes at the latest, and the 4 makes room for its
  // own characters.
  std::size_t header_end = received.substr(0, limits.header_bytes + 4).find("\r\n\r\n");
  if (header_end == std::string_view::npos) {
    if (received.size() > limits.header_bytes) return refused(431, "the request header is too long");
    return {};
  }
  // Keeps the last field's line break, so the search for "\r\n" in the loop always finds one.
  std::string_view header = received.substr(0, header_end + 2);
  std::size_t body = 0;
  bool has_length = false;
  // The first line is the request line; each further line one header field.
  std::size_t line_start = header.find("\r\n") + 2;
  while (line_start < header.size()) {
    std::size_t line_end = header.find("\r\n", line_start);
    std::string_view line = header.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // not a field; the parser answers 400
    std::string_view name = line.substr(0, colon);
    std::string_view value = trimmed(line.substr(colon + 1));
    if (same_name(name, "Transfer-Encoding")) {
      return refused(411, "a request body needs a Content-Length");
    }
    if (!same_name(name, "Content-Length")) continue;
    std::size_t length = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // Tested before the general errors, because a number too big for size_t is well formed: it is
    // answered with 413, while "12a" gets 400.
    if (error == std::errc::result_out_of_range) {
      return refused(413, "the request body is longer than " + std::to_string(limits.body_bytes) + " bytes");
    }
    // A repeated field passes only with the same number: 5 and 5 is accepted, 5 and 6 is not.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || (has_length && length != body)) {
      return refused(400, "the Content-Length is not one whole number");
    }
    has_length = true;
    body = length;
  }
  if (body > limits.body_bytes) {
    return refused(413, "the request body is longer than " + std::to_string(limits.body_bytes) + " bytes");
  }
  // The body is already within its limit here, so a huge announced length never enters this sum.
  // With header_end 100 and a body of 20 the request is 124 bytes long.
  std::size_t total = header_end + 4 + body;
  if (received.size() < total) return {};
  Framing framing;
  framing.kind = Framing::Kind::complete;
  framing.length = total;
  return framing;
}

bool clamp_ranges(ByteRanges& ranges, std::uintmax_t size) {
  if (ranges.empty()) return true;
  // Signed, so that an empty file gives -1 and a range from 0 is dropped. For 1000 bytes it is
  // 999: {-1, 500} becomes {500, 999} and {990, 2000} becomes {990, 999}.
  const auto last_byte = static_cast<ssize_t>(size) - 1;
  ByteRanges kept;
  for (auto [first, last] : ranges) {
    if (first < 0) {  // the last `last` bytes
      if (last <= 0 || size == 0) continue;
      first = std::max<ssize_t>(0, last_byte + 1 - last);
      last = last_byte;
    } else {
      if (first > last_byte || (last >= 0 && last < first)) continue;
      if (last < 0 || last > last_byte) last = last_byte;
    }
    kept.emplace_back(first, last);
  }
  if (kept.empty()) return false;
  // Counted after the dropping: of two ranges with one past the end, the other is still served as
  // a range.
  if (kept.size() > 1) kept.clear();
  ranges = kept;
  return true;
}

}  // namespace pellomira::server

/*
 * Decodes percent escapes, splits a query into parameters and turns a Range field into byte
 * positions. parse_query cuts at the separators and hands the pieces to percent_decode. Ranges
 * take two steps: parse_byte_ranges reads the text without knowing the file, then clamp_ranges
 * fits the result to the file's size. Between the two, -1 marks an end that was left open. Nothing
 * here keeps state between calls.
 */
#include "http/request_fields.hpp"

#include <algorithm>
#include <charconv>

namespace pellomira::server {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A whole non-negative number that fits ssize_t.
bool read_position(std::string_view text, ssize_t& value) {
  if (text.empty()) return false;
  // from_chars stops at the first character it cannot use, so `end` must be checked, or "12x"
  // would read as 12. It also takes a minus sign, hence the test for value >= 0, and reports a
  // number too large for the type as an error.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace

std::string percent_decode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie inside the text. "%41" has size 3 and i + 2 is 2, so it becomes 4 * 16
    // + 1 = 65, an 'A'. "%4" and "%zz" fall through, and the '%' is copied like other characters.
    if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Skips the digits. The decoded byte is not read again, so "%2541" gives "%41".
      i += 2;
    } else if (c == '+' && plus_is_blank) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::multimap<std::string, std::string> parse_query(std::string_view query) {
  std::multimap<std::string, std::string> params;
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (piece.empty()) continue;
    std::size_t equals = piece.find('=');
    std::string_view key = piece.substr(0, equals);
    std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
    // Decoding after the cuts keeps escaped separators inside their value: "a=1%262" gives a:
    // "1&2". Only the first '=' cuts, and repeated keys are all kept.
    params.emplace(percent_decode(key, true), percent_decode(value, true));
  }
  return params;
}

ByteRanges parse_byte_ranges(std::string_view field) {
  field = trimmed(field);
  if (!field.starts_with("bytes=")) return {};
  field.remove_prefix(6);
  ByteRanges ranges;
  while (!field.empty()) {
    std::size_t end = field.find(',');
    std::string_view spec = trimmed(field.substr(0, end));
    field = end == std::string_view::npos ? std::string_view() : field.substr(end + 1);
    std::size_t dash = spec.find('-');
    // One malformed range discards those already read as well.
    if (dash == std::string_view::npos) return {};
    std::string_view first_text = spec.substr(0, dash);
    std::string_view last_text = spec.substr(dash + 1);
    ssize_t first = -1;
    ssize_t last = -1;
    if (first_text.empty()) {
      if (!read_position(last_text, last)) return {};  // "-N": the last N bytes
    } else {
      if (!read_position(first_text, first)) return {};
      // "500-" leaves `last` at -1, while "9-5" makes the field malformed.
      if (!last_text.empty() && (!read_position(last_text, last) || last < first)) return {};
    }
    ranges.emplace_back(first, last);
  }
  return ranges;
}

bool clamp_ranges(ByteRanges& ranges, std::uintmax_t size) {
  if (ranges.empty()) return true;
  const auto last_byte = static_cast<ssize_t>(size) - 1;
  ByteRanges kept;
  for (auto [first, last] : ranges) {
    if (first < 0) {  // the last `last` bytes
      if (last <= 0 || size == 0) continue;
      // With 1000 bytes, "-500" gives 999 + 1 - 500 = 500, so {500, 999}. "-5000" would give -4000
      // and is raised to 0, the whole file.
      first = std::max<ssize_t>(0, last_byte + 1 - last);
      last = last_byte;
    } else {
      // With 1000 bytes, {1000, -1} is dropped and {990, 2000} becomes {990, 999}. An empty file
      // has last_byte -1, so a range with a first byte is dropped.
      if (first > last_byte || (last >= 0 && last < first)) continue;
      if (last < 0 || last > last_byte) last = last_byte;
    }
    kept.emplace_back(first, last);
  }
  if (kept.empty()) return false;
  // Counted after the dropping, so two ranges of which one starts past the end still leave one to
  // serve.
  if (kept.size() > 1) kept.clear();
  ranges = kept;
  return true;
}

}  // namespace pellomira::server

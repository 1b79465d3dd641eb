// Fuzz target for what the server does with the bytes of a request before any handler
// runs: where the request ends, its query decoded and checked key by key as the handlers
// check it, and its Range header fitted to a file. Any bytes must give an answer without a
// crash, and every value that passes a check must keep that check's promise.
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "query.hpp"
#include "request_framing.hpp"

using namespace pellomira::server;

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void check_framing(std::string_view bytes, const RequestLimits& limits) {
  Framing framing = frame_request(bytes, limits);
  switch (framing.kind) {
    case Framing::Kind::complete: {
      check(framing.length <= bytes.size());
      std::size_t end = bytes.find("\r\n\r\n");
      check(end != std::string_view::npos && end + 4 <= framing.length);
      check(end <= limits.header_bytes);
      check(framing.length - end - 4 <= limits.body_bytes);
      break;
    }
    case Framing::Kind::refused: check(framing.status >= 400 && framing.status < 500 && !framing.reason.empty()); break;
    case Framing::Kind::incomplete: check(bytes.size() <= limits.header_bytes + limits.body_bytes + 4); break;
  }
}

void check_query(const std::string& text) {
  httplib::Params params;
  httplib::detail::parse_query_text(text, params);
  {
    Query query(params, {"player", "pass", "email", "mail_to", "name", "bug", "song_md5", "score"});
    std::string player = query.user_id("player");
    std::string pass = query.password("pass");
    std::string email = query.email("email");
    std::string name = query.line("name", 64);
    std::string bug = query.text("bug", 4000);
    std::string digest = query.digest("song_md5");
    std::int64_t score = query.number("score", 0, 1'000'000'000);
    if (query.ok()) {
      std::size_t chars = 0;
      check(valid_utf8(player, chars) && chars >= 1 && chars <= 10);
      for (char c : player) check(!(c >= 'a' && c <= 'z') && static_cast<unsigned char>(c) >= 0x20);
      check(!pass.empty() && pass.size() <= 128);
      check(email.find('@') != std::string::npos && email.find_first_of("\r\n<>") == std::string::npos);
      check(valid_utf8(name, chars) && chars <= 64 && name.find('\n') == std::string::npos);
      check(valid_utf8(bug, chars) && chars >= 1 && chars <= 4000);
      check(digest.size() == 32);
      check(score >= 0 && score <= 1'000'000'000);
    } else {
      check(!query.error().empty());
    }
  }
  // Each key on its own, so that a bad one early does not hide the others.
  for (const auto& [key, value] : params) {
    httplib::Params one{{key, value}};
    Query query(one, {"player", "pass", "email", "score"});
    query.user_id("player");
    query.password("pass");
    query.email("email");
    query.number("score", -5, 5);
  }
}

void check_ranges(const std::string& header, std::uintmax_t size) {
  ByteRanges ranges;
  if (!httplib::detail::parse_range_header(header, ranges)) return;
  if (!clamp_ranges(ranges, size)) return;
  check(ranges.size() <= 1);
  for (auto [first, last] : ranges) {
    check(first >= 0 && first <= last && static_cast<std::uintmax_t>(last) < size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_framing(bytes, RequestLimits{});
  check_framing(bytes, RequestLimits{64, 16});

  // The query of the request line, and the value of a Range field.
  std::size_t line_end = bytes.find("\r\n");
  std::string_view line = bytes.substr(0, line_end);
  if (auto mark = line.find('?'); mark != std::string_view::npos) {
    std::string_view query = line.substr(mark + 1);
    check_query(std::string(query.substr(0, query.find(' '))));
  }
  if (auto range = bytes.find("\r\nRange: "); range != std::string_view::npos) {
    std::string_view value = bytes.substr(range + 9);
    value = value.substr(0, value.find("\r\n"));
    check_ranges(std::string(value), size * 97 % 1000);
  }
  return 0;
}

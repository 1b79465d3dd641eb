// Fuzz target for what the server does with the bytes of a request before any handler
// runs: the parser with the server's limits, the query decoded and checked key by key as
// the handlers check it, and the Range field fitted to a file. Any bytes must give an answer
// without a crash, and every value that passes a check must keep that check's promise.
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/http_server.hpp"
#include "http/request_fields.hpp"
#include "service/query.hpp"

using namespace pellomira::server;

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The request as the front parses it: what it takes whole keeps within the limits.
void check_parsing(std::string_view bytes, const HttpLimits& limits) {
  namespace http = boost::beast::http;
  http::request_parser<http::string_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(limits.header_bytes));
  parser.body_limit(limits.body_bytes);
  parser.eager(true);
  boost::beast::error_code ec;
  std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
  check(used <= bytes.size());
  if (ec || !parser.is_done()) return;
  std::size_t end = bytes.find("\r\n\r\n");
  // Beast holds the request line and the fields to the limit each; the server holds the
  // whole header to it on top.
  check(end != std::string_view::npos && end <= 2 * limits.header_bytes);
  check(parser.get().body().size() <= limits.body_bytes);
  check(bytes.substr(0, end).find('\0') == std::string_view::npos);
  std::string_view target = parser.get().target();
  std::size_t mark = target.find('?');
  percent_decode(target.substr(0, mark), false);
}

void check_query(const std::string& text) {
  Params params = parse_query(text);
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
    Params one{{key, value}};
    Query query(one, {"player", "pass", "email", "score"});
    query.user_id("player");
    query.password("pass");
    query.email("email");
    query.number("score", -5, 5);
  }
}

void check_ranges(const std::string& header, std::uintmax_t size) {
  ByteRanges ranges = parse_byte_ranges(header);
  for (auto [first, last] : ranges) check(first >= 0 ? last == -1 || last >= first : last >= 0);
  if (!clamp_ranges(ranges, size)) return;
  check(ranges.size() <= 1);
  for (auto [first, last] : ranges) {
    check(first >= 0 && first <= last && static_cast<std::uintmax_t>(last) < size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_parsing(bytes, HttpLimits{});
  HttpLimits small;
  small.header_bytes = 64;
  small.body_bytes = 16;
  check_parsing(bytes, small);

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

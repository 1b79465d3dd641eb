#include "pages/html.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace pellomira::server::html {

void append_escaped(std::string& out, std::string_view text) {
  // Runs of plain characters go in whole; names and titles rarely hold any of the five.
  std::size_t plain = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char* entity = nullptr;
    switch (text[at]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    out.append(text.substr(plain, at - plain));
    out += entity;
    plain = at + 1;
  }
  out.append(text.substr(plain));
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

void append_grouped(std::string& out, std::int64_t number) {
  char digits[24];
  std::string_view text(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
  // The sign stands before the groups: -123456 is -123.456.
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  std::size_t group = (text.size() - 1) % 3 + 1;
  for (std::size_t at = 0; at < text.size(); at += group, group = 3) {
    if (at > 0) out += '.';
    out.append(text.substr(at, group));
  }
}

std::string grouped(std::int64_t number) {
  std::string out;
  append_grouped(out, number);
  return out;
}

std::string day(std::int64_t unix_seconds) {
  if (unix_seconds <= 0) return "-";
  // Counted from the days since 1970 rather than through the C library's calendar, which
  // takes a lock of the whole process for every date.
  using namespace std::chrono;
  const year_month_day date{floor<days>(sys_seconds{seconds{unix_seconds}})};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

std::string minutes_seconds(double seconds) {
  long whole = std::lround(std::max(0.0, seconds));
  std::string secs = std::to_string(whole % 60);
  return std::to_string(whole / 60) + ":" + (secs.size() < 2 ? "0" : "") + secs;
}

}  // namespace pellomira::server::html

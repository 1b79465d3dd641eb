#include "pages/html.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "chart/text_conventions.hpp"

namespace pellomira::server::html {

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string grouped(std::int64_t number) { return chart::string_thousand(static_cast<double>(number), "."); }

std::string day(std::int64_t unix_seconds) {
  if (unix_seconds <= 0) return "-";
  std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

std::string minutes_seconds(double seconds) {
  long whole = std::lround(std::max(0.0, seconds));
  std::string secs = std::to_string(whole % 60);
  return std::to_string(whole / 60) + ":" + (secs.size() < 2 ? "0" : "") + secs;
}

}  // namespace pellomira::server::html

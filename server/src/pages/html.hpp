// Small pieces of the web pages' HTML: escaping, links and the way numbers, dates and
// lengths are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pellomira::server::html {

// Text as HTML text or attribute value: & < > " ' become entities. Each append_ form
// writes onto the end of `out`, for the pages that are built in one string.
std::string escape(std::string_view text);
void append_escaped(std::string& out, std::string_view text);
// Digits grouped by three with "." as on the game's screens: 1.234.567.
std::string grouped(std::int64_t number);
void append_grouped(std::string& out, std::int64_t number);
// Unix seconds as the UTC day, "2026-12-26"; "-" for 0 (never set).
std::string day(std::int64_t unix_seconds);
// Seconds as "m:ss".
std::string minutes_seconds(double seconds);

}  // namespace pellomira::server::html

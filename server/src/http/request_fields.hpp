// The parts of a request that our code reads itself once Beast has parsed it: the target's
// path and query, and a Range field. Every function takes any bytes and never fails: what
// cannot be read is left out.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellomira::server {

// %XX becomes its byte (a malformed escape stays as it is); with `plus_is_blank`, '+' is a
// blank, as in a query.
std::string percent_decode(std::string_view text, bool plus_is_blank);

// "a=1&b=x%20y&c" gives {a: 1, b: "x y", c: ""}; empty pieces are skipped.
std::multimap<std::string, std::string> parse_query(std::string_view query);

// The byte ranges of a Range field: first and last byte, -1 for a missing end ("500-" is
// {500, -1}, the suffix "-500" is {-1, 500}). Empty when the field is not of bytes or is
// malformed, which serves the whole file, as HTTP allows.
using ByteRanges = std::vector<std::pair<ssize_t, ssize_t>>;
ByteRanges parse_byte_ranges(std::string_view field);

// Fits `ranges` to a file of `size` bytes: a range reaching past the end ends at the last
// byte, one that starts past it is dropped. False when none is left, which answers 416.
// Several ranges become none: the whole file is sent.
bool clamp_ranges(ByteRanges& ranges, std::uintmax_t size);

}  // namespace pellomira::server

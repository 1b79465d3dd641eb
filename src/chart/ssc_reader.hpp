#pragma once
// The text operations every reading of an .ssc file goes through. A file is one text, and a
// tag is found by a plain search for "#KEY:" anywhere in it: the first occurrence wins, a
// value ends at the first ";" after the key, and line ends stay inside values. These quirks
// decide which files the game accepts, so they are kept as they are.
//
// Lookups return views into the text they were given; keep that text alive.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chart {

// The song file's text: its bytes as stored (an .sm file in its .ssc form, see
// sm_conversion.hpp), or the text "undefined" when it cannot be opened (every lookup in
// that text then finds nothing).
std::string read_file(const std::string& path);

// Pieces between the delimiters. An empty piece counts, except after the last delimiter:
// "a,,b" is a;;b, "a," is just a, "," is one empty piece and "" is no pieces at all.
std::vector<std::string_view> split_string(std::string_view text, char delimiter);

// Value of the first "#KEY:" in the text up to the first ";" after it (empty when no ";"
// follows); nothing when the key does not occur. Nothing is trimmed.
std::optional<std::string_view> tag_value(std::string_view text, std::string_view key);

// Values of every occurrence in text order, each with its first line feed removed.
std::vector<std::string> tag_values(std::string_view text, std::string_view key);

// The number after the first ":" of a marker line such as "split:1.50" (from the start of
// the line when it has no ":").
double marker_value(std::string_view line);

}  // namespace chart

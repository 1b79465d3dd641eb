#pragma once
// Character positions in file texts. Files are kept as their stored bytes, but positions
// and lengths in chart locators count characters, since titles and artists are UTF-8.
// A well-formed UTF-8 sequence is one character; every byte that does not start one
// (binary garbage, a cut sequence) is one character on its own, so any byte string has a
// single, stable count.
#include <cstddef>
#include <string_view>

namespace chart {

// Bytes taken by the character that starts at byte `at` (at < text.size()).
std::size_t utf8_char_bytes(std::string_view text, std::size_t at);

// Number of characters in the text.
std::size_t count_chars(std::string_view text);

// Byte offset just past the first `chars` characters; the text's size when it has fewer.
std::size_t byte_offset_of_char(std::string_view text, std::size_t chars);

}  // namespace chart

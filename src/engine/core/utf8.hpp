#pragma once
// Characters in UTF-8 texts: chart files, titles, typed answers, what a server sent. Texts
// are kept as their bytes; counts, cuts and positions (the chart locators among them) are
// in characters. A well-formed UTF-8 sequence is one character; every byte that does not
// start one (binary garbage, a cut sequence) is one character on its own, so any byte
// string has a single, stable count.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Bytes taken by the character that starts at byte `at` (at < text.size()).
std::size_t utf8_char_bytes(std::string_view text, std::size_t at);

// Number of characters in the text.
std::size_t count_chars(std::string_view text);

// Byte offset just past the first `chars` characters; the text's size when it has fewer.
std::size_t byte_offset_of_char(std::string_view text, std::size_t chars);

// The text cut after `chars` characters, never inside one.
std::string cut_to_chars(std::string text, std::size_t chars);
// The text cut to at most `bytes` bytes, never inside a character.
std::string cut_to_bytes(std::string text, std::size_t bytes);

// Removes the text's last character (a Backspace): its lead byte and what follows it.
void drop_last_char(std::string& text);

}  // namespace engine

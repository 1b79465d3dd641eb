/*
 * Measures and cuts UTF-8 text by character. utf8_char_bytes decides how long the character at a
 * position is, and the counting and offset loops step by its answer, jumping over eight ASCII
 * bytes at once where they can. Malformed input still advances by one byte, so the loops always
 * end.
 */
#include "engine/core/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace engine {
namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Eight bytes at a time while they are all ASCII: chart files are mostly note rows.
bool ascii_word(std::string_view text, std::size_t at) {
  std::uint64_t word;
  std::memcpy(&word, text.data() + at, sizeof word);
  // ASCII bytes have a clear top bit, so one mask tests all eight in either byte order.
  return (word & 0x8080808080808080ull) == 0;
}

}  // namespace

std::size_t utf8_char_bytes(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // These two limits keep the value within U+10000 to U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, or a lead that no valid sequence uses: C0, C1, F5 and above.
    return 1;
  }
  if (at + length > text.size()) return 1;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return 1;
  for (std::size_t k = 2; k < length; ++k) {
    if (!continuation(static_cast<unsigned char>(text[at + k]))) return 1;
  }
  return length;
}

std::size_t count_chars(std::string_view text) {
  std::size_t chars = 0, at = 0;
  while (at < text.size()) {
    if (at + 8 <= text.size() && ascii_word(text, at)) {
      at += 8;
      chars += 8;
      continue;
    }
    at += utf8_char_bytes(text, at);
    ++chars;
  }
  return chars;
}

std::size_t byte_offset_of_char(std::string_view text, std::size_t chars) {
  std::size_t at = 0;
  while (chars > 0 && at < text.size()) {
    // Needs eight characters still to go, or the jump would overshoot: for 10 it jumps once, then
    // steps twice.
    if (chars >= 8 && at + 8 <= text.size() && ascii_word(text, at)) {
      at += 8;
      chars -= 8;
      continue;
    }
    at += utf8_char_bytes(text, at);
    --chars;
  }
  return at;
}

std::string cut_to_chars(std::string text, std::size_t chars) {
  text.resize(byte_offset_of_char(text, chars));
  return text;
}

std::string cut_to_bytes(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte dropped; while it is a continuation byte the cut would split a
  // character. "a" plus E2 82 AC cut to 3 bytes backs up to 1, leaving "a".
  std::size_t end = bytes;
  while (end > 0 && continuation(static_cast<unsigned char>(text[end]))) --end;
  text.resize(end);
  return text;
}

void drop_last_char(std::string& text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    text.pop_back();
    if (!continuation(last)) return;
  }
}

}  // namespace engine

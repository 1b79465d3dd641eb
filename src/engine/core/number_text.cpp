#include "engine/core/number_text.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace engine {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the word (case aside) at the start of [first, last), or 0.
size_t starts_with_word(const char* first, const char* last, std::string_view word) {
  if (static_cast<size_t>(last - first) < word.size()) return 0;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(first[i]) != word[i]) return 0;
  return word.size();
}

// The digits of value rounded to `digits` significant ones ("12345"), and the power of
// ten of the first of them.
void significant_digits(double value, int digits, std::string& out, int& exponent) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
  out.clear();
  const char* c = buffer;
  for (; *c != 'e'; ++c)
    if (is_digit(*c)) out.push_back(*c);
  exponent = std::atoi(c + 1);
}

// The digits and exponent as fixed text, without a sign.
std::string as_fixed(const std::string& digits, int exponent) {
  const int count = static_cast<int>(digits.size());
  if (exponent < 0) return "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  if (exponent >= count - 1) return digits + std::string(static_cast<size_t>(exponent - (count - 1)), '0');
  return digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
}

double read_back(const std::string& digits, int exponent) {
  const std::string text = digits + "e" + std::to_string(exponent - static_cast<int>(digits.size()) + 1);
  return std::strtod(text.c_str(), nullptr);
}

// The next decimal up in the last digit: "129" -> "130", "99" -> "100" (one more digit,
// the exponent one higher).
void next_up(std::string& digits, int& exponent) {
  size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    ++exponent;
  } else {
    ++digits[i - 1];
  }
}

// The fewest significant digits that read back as exactly this positive value (the nearest
// such, as the library picks them), and the power of ten of the first of them.
void shortest_digits(double magnitude, std::string& digits, int& exponent) {
  for (int count = 1; count < 17; ++count) {
    significant_digits(magnitude, count, digits, exponent);
    if (read_back(digits, exponent) == magnitude) return;
    // Below a power of two the doubles lie closer together: the rounded digits may miss
    // the value from below while those one step up still read back as it.
    if (read_back(digits, exponent) < magnitude) {
      next_up(digits, exponent);
      if (read_back(digits, exponent) == magnitude) return;
    }
  }
  significant_digits(magnitude, 17, digits, exponent);
}

}  // namespace

NumberRead read_number(const char* first, const char* last, double& value) {
  const char* c = first;
  const bool negative = c != last && *c == '-';
  if (negative) ++c;
  if (size_t word = starts_with_word(c, last, "infinity") ? 8 : starts_with_word(c, last, "inf")) {
    value = negative ? -HUGE_VAL : HUGE_VAL;
    return {c + word, std::errc()};
  }
  if (size_t word = starts_with_word(c, last, "nan")) {
    const char* end = c + word;
    // "nan(chars)" is a nan too; an unclosed bracket leaves "nan" alone.
    if (end != last && *end == '(') {
      const char* close = end + 1;
      while (close != last && (is_digit(*close) || (lower(*close) >= 'a' && lower(*close) <= 'z') || *close == '_'))
        ++close;
      if (close != last && *close == ')') end = close + 1;
    }
    value = negative ? -std::nan("") : std::nan("");
    return {end, std::errc()};
  }
  const char* start = c;
  bool nonzero = false;
  size_t mantissa_digits = 0;
  for (; c != last && is_digit(*c); ++c, ++mantissa_digits) nonzero |= *c != '0';
  if (c != last && *c == '.') {
    ++c;
    for (; c != last && is_digit(*c); ++c, ++mantissa_digits) nonzero |= *c != '0';
  }
  if (mantissa_digits == 0) return {first, std::errc::invalid_argument};
  if (c != last && lower(*c) == 'e') {
    const char* e = c + 1;
    if (e != last && (*e == '+' || *e == '-')) ++e;
    if (e != last && is_digit(*e)) {
      while (e != last && is_digit(*e)) ++e;
      c = e;
    }
  }
  const std::string text = (negative ? "-" : "") + std::string(start, c);
  const double read = std::strtod(text.c_str(), nullptr);
  if (std::isinf(read) || (read == 0 && nonzero)) return {c, std::errc::result_out_of_range};
  value = read;
  return {c, std::errc()};
}

bool whole_text_number(std::string_view text, double& value) {
  const NumberRead read = read_number(text.data(), text.data() + text.size(), value);
  return read.error == std::errc() && read.end == text.data() + text.size();
}

std::string fixed_decimals(double value, int decimals) {
  const int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  text.pop_back();
  return text;
}

std::string shortest_fixed(double value) {
  // A whole number is written with all its digits, exactly.
  if (std::floor(value) == value) return fixed_decimals(value, 0);
  std::string digits;
  int exponent = 0;
  shortest_digits(std::fabs(value), digits, exponent);
  return (std::signbit(value) ? "-" : "") + as_fixed(digits, exponent);
}

std::string shortest_text(double value) {
  if (!std::isfinite(value)) return std::string(std::signbit(value) ? "-" : "") + (std::isnan(value) ? "nan" : "inf");
  std::string digits;
  int exponent = 0;
  shortest_digits(std::fabs(value), digits, exponent);
  const int count = static_cast<int>(digits.size());
  const int fixed_length = exponent < 0 ? count - exponent + 1 : exponent >= count - 1 ? exponent + 1 : count + 1;
  const int power = std::abs(exponent);
  const int scientific_length = count + (count > 1 ? 1 : 0) + 2 + (power < 100 ? 2 : 3);
  if (value == 0 || fixed_length <= scientific_length) return shortest_fixed(value);
  std::string text = std::signbit(value) ? "-" : "";
  text += digits.front();
  if (count > 1) text += "." + digits.substr(1);
  text += exponent < 0 ? "e-" : "e+";
  if (power < 10) text += '0';
  return text + std::to_string(power);
}

}  // namespace engine

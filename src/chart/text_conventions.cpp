#include "chart/text_conventions.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace chart {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string fixed(double value, int decimals) {
  if (value == 0) value = 0;  // no "-0"
  // A double written in full without exponent needs at most 309 digits before the point.
  char buffer[400];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace

double read_number(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t number_start = i;
  std::size_t digits = 0;
  bool nonzero_whole_digit = false;
  while (i < text.size() && is_digit(text[i])) {
    nonzero_whole_digit |= text[i] != '0';
    ++i;
    ++digits;
  }
  std::size_t number_end = i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      ++i;
      ++digits;
    }
    number_end = i;
  }
  if (digits == 0) return 0;

  // from_chars wants digits before a lone point, and no sign.
  std::string number(text.substr(number_start, number_end - number_start));
  if (number.front() == '.') number.insert(number.begin(), '0');
  double value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                   std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    value = nonzero_whole_digit ? std::numeric_limits<double>::max() : 0.0;
  } else if (ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

std::string write_number(double value) {
  if (std::isfinite(value) && std::floor(value) == value) return fixed(value, 0);
  return fixed(value, 2);
}

std::string string_zeroes(double value, std::size_t width) {
  std::string text = write_number(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string string_thousand(double value, std::string_view separator) {
  std::string digits = fixed(std::floor(value), 0);
  if (digits.size() <= 3) return digits;
  // The sign stands before the groups: -123456 is -123.456, not -.123.456.
  std::string text;
  if (digits.front() == '-') {
    text.push_back('-');
    digits.erase(0, 1);
  }
  const std::size_t first = (digits.size() - 1) % 3 + 1;
  text += digits.substr(0, first);
  for (std::size_t at = first; at < digits.size(); at += 3) {
    text += separator;
    text += digits.substr(at, 3);
  }
  return text;
}

}  // namespace chart

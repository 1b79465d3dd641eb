/*
 * Formats numbers and capitals for the rest of the program. The number helpers share one rounding
 * path, which also keeps a negative zero from being written.
 */
#include "chart/text_conventions.hpp"

#include <cmath>
#include <string>

#include "engine/core/number_text.hpp"

namespace chart {
namespace {

std::string fixed(double value, int decimals) {
  if (value == 0) value = 0;  // no "-0"
  return engine::fixed_decimals(value, decimals);
}

}  // namespace

std::string write_number(double value) {
  // Infinity and NaN fail this test and take the two-decimal path.
  if (std::isfinite(value) && std::floor(value) == value) return fixed(value, 0);
  return fixed(value, 2);
}

std::string string_zeroes(double value, std::size_t width) {
  std::string text = write_number(value);
  // The width is a minimum: a longer text is not cut.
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
  // The first group takes one to three digits, so that the others are full: seven digits give 6 %
  // 3 + 1 = 1, six give 3.
  const std::size_t first = (digits.size() - 1) % 3 + 1;
  text += digits.substr(0, first);
  for (std::size_t at = first; at < digits.size(); at += 3) {
    text += separator;
    text += digits.substr(at, 3);
  }
  return text;
}

std::string upper_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace chart

#pragma once
// The game's text conventions: the two marker texts, writing a number for marker lines and
// padded texts, the two padding helpers the screens use for scores, and the capitals of the
// screens' titles.
#include <cstddef>
#include <string>
#include <string_view>

namespace chart {

// What a lookup gives when its key does not occur; stored and shown as is.
inline constexpr std::string_view notfound = "notfound";
// What stands in for the text of a file that cannot be opened.
inline constexpr std::string_view undefined = "undefined";

// Text is read as a number by engine::leading_number (engine/core/ini.hpp), the game's one
// number reader: "150.000\r" is 150, "4=300" is 4, " 12" is 12, "notfound" is 0.

// Whole numbers without a fraction ("4"), anything else rounded to two decimals ("1.50",
// "0.33").
std::string write_number(double value);

// The written number padded on the left with "0" up to the width: 7 with width 3 is "007".
std::string string_zeroes(double value, std::size_t width);

// The whole part of the value with the separator between groups of three digits:
// 1234567 with "." is "1.234.567", -123456 is "-123.456".
std::string string_thousand(double value, std::string_view separator);

// The text with its ASCII letters in capitals, as titles and names are shown on the screens;
// other bytes (the letters of UTF-8 beyond ASCII) stay as they are.
std::string upper_case(std::string text);

}  // namespace chart

// Our number reading and writing gives exactly what the C++ library's from_chars and
// to_chars give on the desktop, so that the web build (whose library has neither for
// floating point) writes and reads the same digits.
#include "engine/core/number_text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Gathers the values on which the shortest digits are easy to get wrong: signed zeros, the ends of
// the double range, ties near 2^53, and the places where spacing or notation changes.
std::vector<double> awkward_values() {
  std::vector<double> values = {0.0,
                                -0.0,
                                0.1,
                                0.2,
                                0.3,
                                1.0 / 3,
                                2.0 / 3,
                                -2.5,
                                1e-7,
                                1e21,
                                1e22,
                                1e23,
                                123456789012345678.0,
                                9007199254740993.0,
                                0.016666666666666666,
                                4503599627370495.5,
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::epsilon()};
  // Powers of two, where the doubles below lie closer than those above, and their
  // neighbours.
  for (int power = -80; power <= 80; ++power) {
    const double p = std::ldexp(1.0, power);
    // For p = 1 the neighbour below is 2^-53 away and the one above 2^-52. The gap is uneven, so a
    // search for the shortest digits that assumes equal margins fails here.
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), -p});
  }
  // Around the lengths where the shortest text turns from fixed to an exponent.
  for (int power = -9; power <= 25; ++power)
    for (double digits : {1.0, 1.5, 1.25, 12.5, 123.0}) values.push_back(digits * std::pow(10.0, power));
  // The fixed seed gives the same numbers on every run, so a failure can be repeated.
  std::mt19937_64 random(32);
  for (int i = 0; i < 20000; ++i) {
    // Any bit pattern of a finite double, and numbers of the size settings and charts hold.
    uint64_t bits = random();
    double any;
    // Copying the bytes is the defined way to view an integer's bits as a double; a pointer cast
    // would break the aliasing rules.
    std::memcpy(&any, &bits, sizeof any);
    // Patterns with all exponent bits set are infinities or NaNs. They are left out because the
    // fixed form and the read-back test are meant for finite numbers.
    if (std::isfinite(any)) values.push_back(any);
    // The shift leaves 53 random bits, which ldexp scales to a fraction from 0 up to but not
    // including 1. The result runs from -1000 to just under 1000: a fraction of 0.5 gives 0.
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), -53) * 2000.0 - 1000.0);
  }
  return values;
}

std::string library_shortest(double value) {
  // Fixed notation can be long: the largest double has 309 digits before the point, and the
  // smallest needs 324 places after it. Both fit with room for a sign and a point.
  char buffer[1100];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// Without a format, to_chars chooses between fixed and exponent notation by length, unlike
// library_shortest, which forces fixed.
std::string library_shortest_text(double value) {
  char buffer[1100];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string library_fixed(double value, int decimals) {
  char buffer[1100];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

TEST(NumberText, WritesTheDigitsOfTheLibrary) {
  for (double value : awkward_values()) {
    // ASSERT ends the test at the first mismatch, where EXPECT could print tens of thousands of
    // them.
    ASSERT_EQ(engine::shortest_fixed(value), library_shortest(value)) << value;
    ASSERT_EQ(engine::shortest_text(value), library_shortest_text(value)) << value;
    for (int decimals : {0, 2, 3, 6})
      ASSERT_EQ(engine::fixed_decimals(value, decimals), library_fixed(value, decimals)) << value;
  }
  EXPECT_EQ(engine::fixed_decimals(INFINITY, 2), library_fixed(INFINITY, 2));
  EXPECT_EQ(engine::fixed_decimals(-INFINITY, 0), library_fixed(-INFINITY, 0));
  for (double special : {INFINITY, -INFINITY, NAN, -NAN})
    EXPECT_EQ(engine::shortest_text(special), library_shortest_text(special));
}

TEST(NumberText, ReadsWhatItWritesBackExactly) {
  for (double value : awkward_values()) {
    double read = 0;
    // Besides the value, this asks that the text be accepted as a number from its first character
    // to its last.
    ASSERT_TRUE(engine::whole_text_number(engine::shortest_fixed(value), read)) << value;
    ASSERT_EQ(read, value);
  }
}

TEST(NumberText, ReadsAsTheLibraryReads) {
  const char* texts[] = {
      "0",
      "-0",
      "12",
      "12.5",
      ".25",
      "5.",
      "-.5",
      "1e3",
      "1E-3",
      "2e",
      "2e+",
      "3e+4x",
      "1.5.5",
      "+1",
      " 1",
      "",
      "-",
      ".",
      "e5",
      "0x1p3",
      "inf",
      "-Infinity",
      "infinit",
      "nan",
      "NaN(12ab)",
      "nan(",
      "1e400",
      "-1e400",
      "1e-400",
      "4e-320",
      "0.000",
      "00012",
      "0.016666666666666666",
      "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775872070963302864166"
      "9288791094655554785194040263065748867150582068190890200070838367627385484581771153176447573027006985557136695962"
      "2842914819860834936475292719074168444365510704342711559699508093042880177904174497792",
      "123456789012345678901234567890"};
  for (const char* text : texts) {
    const char* last = text + std::strlen(text);
    // Both start from the same -7, so a text that is no number, such as "-", also shows whether
    // the output was left untouched, as from_chars leaves it.
    double ours = -7, library = -7;
    const engine::NumberRead read = engine::read_number(text, last, ours);
    const auto expected = std::from_chars(text, last, library);
    EXPECT_EQ(read.error, expected.ec) << text;
    // The end matters as much as the value: "2e+" is the number 2 and stops after one character,
    // "1.5.5" stops after three, and "+1" consumes nothing.
    EXPECT_EQ(read.end - text, expected.ptr - text) << text;
    if (std::isnan(library)) {
      // A NaN equals nothing, itself included, so its kind and its sign are compared instead of
      // its value.
      EXPECT_TRUE(std::isnan(ours)) << text;
      EXPECT_EQ(std::signbit(ours), std::signbit(library)) << text;
    } else {
      EXPECT_EQ(ours, library) << text;
      // -0.0 == 0.0 holds, so only the sign bit shows whether "-0" kept its minus.
      EXPECT_EQ(std::signbit(ours), std::signbit(library)) << text;
    }
  }
}

}  // namespace

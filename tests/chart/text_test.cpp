// The text operations every chart reading goes through, and the number conventions.
#include <gtest/gtest.h>

#include <cfloat>

#include "chart/ssc_reader.hpp"
#include "chart/text_conventions.hpp"
#include "engine/core/utf8.hpp"
#include "engine/core/ini.hpp"

namespace chart {
namespace {

// Pins the exact results of the functions that take numbers, tags and pieces out of chart text,
// and of those that write numbers as text. Each test builds its own input and shares no state with
// the others, so they can run in any order.
TEST(ReadNumber, ReadsTheLeadingDecimalNumberOnly) {
  // Blanks, a tab or a CR before the number are skipped. An exponent is not read, so "1e3" gives
  // 1, and text without a digit, such as "-" or ".", gives 0.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"150.000\r", 150}, {"4=300", 4},    {"-0.5x", -0.5},  {"+2", 2},  {".25", 0.25}, {"7.", 7},
      {"1e3", 1},         {"notfound", 0}, {"", 0},          {" 5", 5},  {"-", 0},      {".", 0},
      {"12:30", 12},      {"0.75", 0.75},  {"\t-2.5", -2.5}, {"\r5", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::leading_number(c.text), c.value) << c.text;
}

TEST(ReadNumber, HugeNumbersSaturateInsteadOfBecomingInfinite) {
  // 400 nines are far above the largest double, about 1.8e308, so a plain conversion would give
  // infinity. A 1 after 400 decimal zeroes is below the smallest positive double and gives 0.
  const std::string huge(400, '9');
  EXPECT_EQ(engine::leading_number(huge), DBL_MAX);
  EXPECT_EQ(engine::leading_number("-" + huge), -DBL_MAX);
  EXPECT_EQ(engine::leading_number("0." + std::string(400, '0') + "1"), 0);
}

TEST(WriteNumber, WholeNumbersPlainOthersWithTwoDecimals) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {4, "4"},        {1.5, "1.50"},  {1.0 / 3, "0.33"},
      {0.333, "0.33"}, {48, "48"},     {-0.5, "-0.50"},
      {-0.0, "0"},     {0.25, "0.25"}, {1e20, "100000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_number(c.value), c.text) << c.value;
}

TEST(Padding, ZeroesAndThousands) {
  EXPECT_EQ(string_zeroes(7, 3), "007");
  EXPECT_EQ(string_zeroes(1234, 3), "1234");
  // The width counts the whole text, point and decimals included: "1.50" has four characters, so
  // two zeroes make six.
  EXPECT_EQ(string_zeroes(1.5, 6), "001.50");
  EXPECT_EQ(string_thousand(1234567, "."), "1.234.567");
  EXPECT_EQ(string_thousand(999, "."), "999");
  // The fraction is cut off, not rounded up to 1.001.
  EXPECT_EQ(string_thousand(1000.9, "."), "1.000");
  EXPECT_EQ(string_thousand(-1234, "."), "-1.234");
  // The sign is not counted as a digit, or this would read "-.123".
  EXPECT_EQ(string_thousand(-123, "."), "-123");
  EXPECT_EQ(string_thousand(-123456, "."), "-123.456");
}

TEST(SplitString, PiecesAsTheGameCountsThem) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_string("a,b", ','), (Pieces{"a", "b"}));
  EXPECT_EQ(split_string("a,", ','), (Pieces{"a"}));
  EXPECT_EQ(split_string(",a", ','), (Pieces{"", "a"}));
  EXPECT_EQ(split_string("a,,b", ','), (Pieces{"a", "", "b"}));
  // A separator ends a piece, and what follows the last one counts only when it is not empty: the
  // two commas end "a" and an empty piece, with no third.
  EXPECT_EQ(split_string("a,,", ','), (Pieces{"a", ""}));
  EXPECT_EQ(split_string(",", ','), (Pieces{""}));
  EXPECT_TRUE(split_string("", ',').empty());
}

TEST(GetKeyValue, FirstOccurrenceUpToTheFirstSemicolon) {
  const std::string text =
      "#TITLE:a:b;\r\n#SUBTITLE:sub;\r\n#OFFSET:1;#OFFSET:2;\r\n#MUSIC:;\r\n"
      "#BPMS:0.000=150.000\r\n,4.000=300.000\r\n;\r\n#BROKEN:no end";
  EXPECT_EQ(tag_value(text, "TITLE"), "a:b");
  EXPECT_EQ(tag_value(text, "OFFSET"), "1");
  EXPECT_EQ(tag_value(text, "MUSIC"), "");
  // A tag without its semicolon is present but empty, unlike an absent tag, which gives nullopt.
  EXPECT_EQ(tag_value(text, "BROKEN"), "");
  EXPECT_EQ(tag_value(text, "ARTIST"), std::nullopt);
  EXPECT_EQ(tag_value(text, "title"), std::nullopt);  // case counts
  // Line ends stay inside the value; split at LF it gives two entries, each ending in CR.
  const auto bpms = *tag_value(text, "BPMS");
  EXPECT_EQ(bpms, "0.000=150.000\r\n,4.000=300.000\r\n");
  EXPECT_EQ(split_string(bpms, '\n'), (std::vector<std::string_view>{"0.000=150.000\r", ",4.000=300.000\r"}));
  // A tag whose name merely ends with the key is not found by it.
  EXPECT_EQ(tag_value("#SUBTITLE:sub;", "TITLE"), std::nullopt);
}

TEST(GetKeyValues, EveryOccurrenceInOrderWithoutItsFirstLineFeed) {
  const std::string text = "#OFFSET:1;\r\n#OFFSET:\r\n2\r\n3;\r\n#METER:;#METER:x";
  // Only the LF right after the colon's CR goes; the CR before it and the later CR LF stay.
  EXPECT_EQ(tag_values(text, "OFFSET"), (std::vector<std::string>{"1", "\r2\r\n3"}));
  EXPECT_EQ(tag_values(text, "METER"), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(tag_values(text, "NOTES").empty());
}

TEST(ReadFile, MissingFileIsUndefinedAndFindsNothing) {
  const std::string text = read_file("/nonexistent/folder/song.ssc");
  EXPECT_EQ(text, undefined);
  EXPECT_EQ(tag_value(text, "TITLE"), std::nullopt);
}

TEST(GetBlockValue, NumberAfterTheFirstColon) {
  EXPECT_EQ(marker_value("split:2"), 2);
  EXPECT_EQ(marker_value("split:0.75"), 0.75);
  EXPECT_EQ(marker_value("scroll:0.50"), 0.5);
  EXPECT_EQ(marker_value("scroll:-1:2"), -1);
  // Without a colon the number is read from the start of the text.
  EXPECT_EQ(marker_value("3.5"), 3.5);
}

TEST(Utf8, CountsCharactersAndMapsThemBackToBytes) {
  const std::string text = "N\xC3\xA9voa \xE6\x97\xA5\xF0\x9F\x8E\xB5!";  // Névoa 日🎵!
  EXPECT_EQ(engine::count_chars(text), 9u);
  // Characters 0 and 1 take one and two bytes, so character 2 starts at byte 3. An index at or
  // past the count gives the size of the text.
  EXPECT_EQ(engine::byte_offset_of_char(text, 2), 3u);
  EXPECT_EQ(engine::byte_offset_of_char(text, 9), text.size());
  EXPECT_EQ(engine::byte_offset_of_char(text, 50), text.size());
  // Bytes that start no well-formed character count one each: a stray continuation, a cut
  // sequence at the end, an overlong form.
  EXPECT_EQ(engine::count_chars("\x80"
                        "a\xC0\xAF"
                        "b\xE6\x97"),
            7u);
  // The word-at-a-time path and the byte path agree around a long ASCII run.
  const std::string mixed = std::string(13, 'x') + "\xC3\xA9" + std::string(9, 'y');
  EXPECT_EQ(engine::count_chars(mixed), 23u);
  // Character 14 is the first 'y': 13 bytes of 'x' and two of the accented letter come before it.
  EXPECT_EQ(engine::byte_offset_of_char(mixed, 14), 15u);
}

}  // namespace
}  // namespace chart

// The song header, the chart list with its locators, and the meters shown.
#include "chart/song_header.hpp"

#include <gtest/gtest.h>

#include "chart/song_table.hpp"

namespace chart {
namespace {

// Checks how a song text becomes a SongHeader, how chart locators cut sections back out of that
// text, and how stored meters become the level labels shown. Most texts are put together here from
// minimal chart sections or a few tags, so each expected position can be counted by hand. A
// locator is a position in one particular text, so chart_section must get the text the locators
// were made from.
std::string section(const std::string& type, const std::string& meter) {
  return "#NOTEDATA:;\r\n#STEPSTYPE:" + type + ";\r\n#METER:" + meter + ";\r\n#NOTES:\r\n00000\r\n;\r\n";
}

TEST(ChartList, SectionsArePairedByOccurrenceAndNumberedPerStepsType) {
  const std::string text = "#TITLE:t;\r\n" + section("pump-single", "3") + section("pump-double", "10") +
                           section("pump-single", "7") + section("dance-single", "5") + section("pump-double", "99");
  const SongHeader song = read_song_header(text, "songs/a.ssc", "d");
  EXPECT_EQ(song.single_meters, (std::vector<double>{3, 7}));
  EXPECT_EQ(song.double_meters, (std::vector<double>{10, 99}));
  const auto locators = chart_locators(text);
  ASSERT_EQ(locators.size(), 5u);
  // Locators follow file order over all five sections, whatever their type. The singles stand at 0
  // and 2 and the doubles at 1 and 4; index 3 is the dance-single chart, which takes a place in
  // the list but joins neither group.
  EXPECT_EQ(song.single_locators, (std::vector<std::string>{locators[0], locators[2]}));
  EXPECT_EQ(song.double_locators, (std::vector<std::string>{locators[1], locators[4]}));
  EXPECT_TRUE(
      chart_section(text, song.single_locators[1]).starts_with("#NOTEDATA:;\r\n#STEPSTYPE:pump-single;\r\n#METER:7;"));
}

TEST(ChartList, AStepsTypeInTheHeaderShiftsThePairing) {
  // The quirk of the format: STEPSTYPE and METER are counted over the whole file.
  const std::string text = "#STEPSTYPE:pump-double;\r\n" + section("pump-single", "3");
  const SongHeader song = read_song_header(text, "a.ssc", "d");
  // The steps types found are double, then single, and the one meter is 3, so the first pair is
  // double with 3 although the section itself says pump-single.
  EXPECT_EQ(song.double_meters, (std::vector<double>{3}));
  EXPECT_TRUE(song.single_meters.empty());  // the second STEPSTYPE has no section of its own
}

TEST(ChartLocators, CountCharactersNotBytesAndCutSectionsExactly) {
  const std::string body = "#NOTEDATA:;A;\r\n#NOTEDATA:;BB;\r\n";
  const std::string ascii = "#TITLE:Nevoa;\r\n" + body;
  const std::string utf8 = "#TITLE:N\xC3\xA9voa;\r\n" + body;
  EXPECT_EQ(chart_locators(ascii), chart_locators(utf8));
  // A locator is a start counted from 1, then a length. The title line has 7 + 5 + 1 + 2 = 15
  // characters, so the first section starts at 16; it is 15 long, so the next starts at 31. X
  // stands for a length that runs to the end of the text.
  EXPECT_EQ(chart_locators(utf8), (std::vector<std::string>{"16,15", "31,X"}));
  EXPECT_EQ(chart_section(utf8, "16,15"), "#NOTEDATA:;A;\r\n");
  EXPECT_EQ(chart_section(utf8, "31,X"), "#NOTEDATA:;BB;\r\n");  // up to the last character
  EXPECT_TRUE(chart_locators("#TITLE:x;").empty());
  // Locators from elsewhere (a stale cache) are cut at the text's end, never beyond it.
  EXPECT_EQ(chart_section(utf8, "31,500"), "#NOTEDATA:;BB;\r\n");
  EXPECT_EQ(chart_section(utf8, "900,4"), "");
  // A start of 0 is taken as 1, the first character.
  EXPECT_EQ(chart_section(utf8, "0,4"), "#TIT");
  EXPECT_EQ(chart_section(utf8, "16,-3"), "");
  EXPECT_EQ(chart_section(utf8, "1e999,5"), "#TITL");  // read as 1
  EXPECT_EQ(chart_section(utf8, std::string(400, '9') + ",5"), "");
  EXPECT_EQ(chart_section(utf8, "31," + std::string(400, '9')), "#NOTEDATA:;BB;\r\n");
}

TEST(SongHeader, FieldsMarkersAndPaths) {
  const std::string text =
      "#TITLE:T;#ARTIST:A;#GENRE:G;#CREDIT:C;#MUSIC:m.ogg;#SAMPLESTART:30.5;"
      "#BPMS:0.000=128.000\r\n,4.000=64\r\n;";
  const SongHeader song = read_song_header(text, "ch/song/s.ssc", "digest");
  EXPECT_EQ(song.title, "T");
  EXPECT_EQ(song.credit, "C");
  EXPECT_EQ(song.category, "notfound");
  EXPECT_EQ(song.banner_file, "notfound");
  EXPECT_EQ(song.music, "ch/song/m.ogg");
  EXPECT_EQ(song.sample_start, 30.5);
  EXPECT_EQ(song.sample_length, 0);
  EXPECT_EQ(song.bpm, 128);  // no DISPLAYBPM: the first tempo row
  EXPECT_EQ(song.digest, "digest");
  // A path without a directory gives "./", and the marker for a missing tag is joined to it like a
  // file name.
  EXPECT_EQ(read_song_header("#TITLE:x;", "s.ssc", "").music, "./notfound");
}

TEST(SongHeader, DisplayBpm) {
  EXPECT_EQ(read_song_header("#DISPLAYBPM:150;#BPMS:0=90;", "s", "").bpm, 150);
  // An empty DISPLAYBPM still takes precedence: the result is 0, not the 90 of BPMS.
  EXPECT_EQ(read_song_header("#DISPLAYBPM:;#BPMS:0=90;", "s", "").bpm, 0);
  EXPECT_EQ(read_song_header("#DISPLAYBPM:120:180;", "s", "").bpm, 120);
  EXPECT_EQ(read_song_header("#TITLE:x;", "s", "").bpm, 0);  // neither tag
  EXPECT_EQ(read_song_header("#BPMS:;", "s", "").bpm, 0);
  EXPECT_EQ(read_song_header("#BPMS:0=95,16=190;", "s", "").bpm, 95);  // entries on one line
}

TEST(SongTable, LevelsShowTheMeterOr99AsQuestionMarks) {
  SongTable table;
  SongHeader song;
  song.single_meters = {4, 99};
  song.double_meters = {99, 21};
  table.add_song(song, "first.ssc");
  table.add_song(SongHeader(), "second.ssc");
  ASSERT_EQ(table.song_count(), 2u);
  const Levels levels = shown_levels(table, 0);
  EXPECT_EQ(levels.single_levels, (std::vector<std::string>{"4", "??"}));
  EXPECT_EQ(levels.double_levels, (std::vector<std::string>{"??", "21"}));
  // The question marks exist just in the returned labels, so code that needs the number can still
  // read 99 from the table.
  EXPECT_EQ(table.songs[0].single_meters[1], 99);  // the stored meter stays
  EXPECT_TRUE(shown_levels(table, 1).single_levels.empty());
}

}  // namespace
}  // namespace chart

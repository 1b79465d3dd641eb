// Timing lists: entries, the three states, and the chart/song fallback.
#include <gtest/gtest.h>

#include "chart/timing_list.hpp"

namespace chart {
namespace {

std::vector<std::vector<double>> rows_of(const TimingList& list, bool speeds = false) {
  std::vector<std::vector<double>> rows;
  for (const auto& r : list.rows) {
    rows.push_back(speeds ? std::vector<double>{r.pos, r.value, r.length, r.unit}
                          : std::vector<double>{r.pos, r.value});
  }
  return rows;
}

using Rows = std::vector<std::vector<double>>;

TEST(BeatToCr, RoundsToWholeCr) {
  EXPECT_EQ(beat_to_cr(0.333), 64);
  EXPECT_EQ(beat_to_cr(0.667), 128);
  EXPECT_EQ(beat_to_cr(0.333333), 64);
  EXPECT_EQ(beat_to_cr(1.5), 288);
  EXPECT_EQ(beat_to_cr(-1), -192);
}

TEST(GetEffect, EntriesPerLine) {
  const struct {
    const char* text;
    Rows rows;
  } cases[] = {
      {"#BPMS:0.000=150.000;", {{0, 150}}},
      {"#BPMS:0.000=150.000\r\n,4.000=300.000\r\n;", {{0, 150}, {768, 300}}},
      {"#BPMS:0.000=150.000\n,4.000=300.000\n;", {{0, 150}, {768, 300}}},  // LF only
      {"#BPMS:0=120\r\n\r\n,2=60\r\n;", {{0, 120}, {384, 60}}},            // a blank line is no entry
      // Several entries on one line, as the editor writes them: commas end entries too.
      {"#BPMS:0=120,16=240,18=120;", {{0, 120}, {3072, 240}, {3456, 120}}},
      {"#BPMS:0=120,\r\n,2=60,;", {{0, 120}, {384, 60}}},      // blank entries between commas
      {"#BPMS: 0 = 120 ,\t2=60\r\n;", {{0, 120}, {384, 60}}},  // blanks before numbers
      {"#BPMS:135;", {{0, 135}}},                              // no "=": position 0
      {"#BPMS:x=y;", {{0, 0}}},
  };
  for (const auto& c : cases) {
    const TimingList list = get_effect(TimingTag::BPMS, c.text);
    EXPECT_EQ(list.state, TimingState::rows) << c.text;
    EXPECT_EQ(rows_of(list), c.rows) << c.text;
  }
}

TEST(GetEffect, SpeedsHaveFourColumns) {
  EXPECT_EQ(rows_of(get_effect(TimingTag::SPEEDS, "#SPEEDS:4.000=0.500=2.000=1;"), true), (Rows{{768, 0.5, 2, 1}}));
  EXPECT_EQ(rows_of(get_effect(TimingTag::SPEEDS, "#SPEEDS:2=0.75;"), true), (Rows{{384, 0.75, 0, 0}}));
}

TEST(GetEffect, AbsentEmptyAndRowsAreThreeStates) {
  EXPECT_EQ(get_effect(TimingTag::STOPS, "#BPMS:0=1;").state, TimingState::absent);
  EXPECT_EQ(get_effect(TimingTag::STOPS, "#STOPS:;").state, TimingState::empty);
  EXPECT_EQ(get_effect(TimingTag::STOPS, "#STOPS:").state, TimingState::empty);  // no ";"
  EXPECT_EQ(get_effect(TimingTag::STOPS, "#STOPS:1=0.5;").state, TimingState::rows);
  // A value of blank entries only has no entry at all: empty, not a stop at position 0.
  EXPECT_EQ(get_effect(TimingTag::STOPS, "#STOPS:\r\n;").state, TimingState::empty);
  EXPECT_EQ(get_effect(TimingTag::STOPS, "#STOPS:,\r\n,;").state, TimingState::empty);
}

TEST(GetEffect, StopsWrittenOnOneLineAreFourStops) {
  // Written this way by the editor; read as one entry, it was a 218 s stop at beat 16.
  EXPECT_EQ(rows_of(get_effect(TimingTag::STOPS, "#STOPS:16=2,18=2,20=2,22=2;")),
            (Rows{{3072, 2}, {3456, 2}, {3840, 2}, {4224, 2}}));
  EXPECT_EQ(rows_of(get_effect(TimingTag::SPEEDS, "#SPEEDS:0=1=0=0,4=0.5=2=1;"), true),
            (Rows{{0, 1, 0, 0}, {768, 0.5, 2, 1}}));
}

TEST(ChartTiming, ChartTagsReplaceTheSongsOnlyWhenPresent) {
  const std::string header = "#OFFSET:-0.1;#BPMS:0=150\r\n,8=300\r\n;#SCROLLS:0=1\r\n,4=2\r\n;#STOPS:4=0.5;";
  const std::string section = "#NOTEDATA:;#BPMS:0=90;#SCROLLS:;#NOTES:;";
  const std::string file = header + section;
  const TimingLists song = song_timing(file);
  const TimingLists lists = chart_timing(section, song);
  EXPECT_EQ(rows_of(lists.bpms), (Rows{{0, 90}}));      // own rows only
  EXPECT_EQ(lists.scrolls.state, TimingState::empty);   // empty stays empty
  EXPECT_EQ(rows_of(lists.stops), (Rows{{768, 0.5}}));  // from the song
  EXPECT_TRUE(lists.warps.absent());                    // nowhere in the file
  EXPECT_EQ(chart_offset(file, section), -0.1);
  EXPECT_EQ(chart_offset(file, "#NOTEDATA:;#OFFSET:0.25;"), 0.25);
  EXPECT_EQ(chart_offset("#TITLE:x;", "#NOTEDATA:;"), 0);
}

TEST(ChartTiming, ASongTagMissingFromTheHeaderComesFromTheFirstSectionWithIt) {
  const std::string first = "#NOTEDATA:;#WARPS:4=1;";
  const std::string second = "#NOTEDATA:;#NOTES:;";
  const TimingLists lists = chart_timing(second, song_timing("#BPMS:0=100;" + first + second));
  EXPECT_EQ(rows_of(lists.warps), (Rows{{768, 1}}));
}

TEST(ChartTiming, TempoRowsOfZeroOrBelowAreDropped) {
  const std::string section = "#NOTEDATA:;#BPMS:0=0\r\n,4=-120\r\n,8=140\r\n;";
  EXPECT_EQ(rows_of(chart_timing(section, TimingLists()).bpms), (Rows{{1536, 140}}));
  EXPECT_TRUE(chart_timing("#NOTEDATA:;#BPMS:0=0;", TimingLists()).bpms.rows.empty());
}

TEST(TickCount, FourWithoutARow) {
  EXPECT_EQ(first_tick_count(get_effect(TimingTag::TICKCOUNTS, "#TICKCOUNTS:;")), 4);
  EXPECT_EQ(first_tick_count(TimingList()), 4);
  EXPECT_EQ(first_tick_count(get_effect(TimingTag::TICKCOUNTS, "#TICKCOUNTS:0=2;")), 2);
}

}  // namespace
}  // namespace chart

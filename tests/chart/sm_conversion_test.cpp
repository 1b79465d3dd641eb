// Older .sm songs, read in the .ssc form.
#include "chart/sm_conversion.hpp"

#include <gtest/gtest.h>

#include "chart/chart_loading.hpp"
#include "chart/song_header.hpp"
#include "chart/timing_list.hpp"

namespace chart {
namespace {

// Turns one small .sm text into the .ssc form and reads the result with the header and chart
// loaders that .ssc songs use, so the conversion is judged by what those loaders get from it. The
// text mixes a single, a double, a chart of another type and a malformed chart tag. Locators from
// read_song_header are positions in the converted text, so load_chart must be given that same text
// and not sm_song.
const std::string sm_song =
    "#TITLE:Velha;\r\n#OFFSET:-0.1;\r\n#BPMS:0.000=120.000,8.000=240.000;\r\n"
    "#FREEZES:4.000=0.500;\r\n"
    "#NOTES:\r\n     pump-single:\r\n     Crew:\r\n     Hard:\r\n     11:\r\n"
    "     0.1,0.2,0.3,0.4,0.5:\r\n// measure 1\r\n10000\r\n00000\r\n00100\r\n00000\r\n;\r\n"
    "#NOTES:\r\n     dance-single:\r\n     :\r\n     Easy:\r\n     2:\r\n     0:\r\n1000\r\n;\r\n"
    "#NOTES:\r\n     pump-double:\r\n     :\r\n     Crazy:\r\n     20:\r\n     0:\r\n"
    "1000000001\r\n;\r\n#NOTES: broken;\r\n#SAMPLESTART:30;\r\n";

TEST(SmConversion, ChartsBecomeSectionsAndTheSongKeepsItsTags) {
  const std::string ssc = ssc_from_sm(sm_song);
  const SongHeader song = read_song_header(ssc, "x/song.sm", "");
  EXPECT_EQ(song.title, "Velha");
  EXPECT_EQ(song.sample_start, 30);  // a tag after the charts still counts
  EXPECT_EQ(song.single_meters, (std::vector<double>{11}));
  EXPECT_EQ(song.double_meters, (std::vector<double>{20}));
  EXPECT_EQ(other_charts_text(song), "1 dance-single chart");  // the broken tag is no chart
  EXPECT_EQ(song.bpm, 120);

  const LoadedChart chart = load_chart(ssc, song.single_locators.at(0), 1);
  EXPECT_TRUE(chart.refusal.empty()) << chart.refusal;
  EXPECT_EQ(chart.offset, -0.1);
  ASSERT_EQ(chart.lists.bpms.rows.size(), 2u);
  // Positions run at 192 to a beat, so the tempo change at beat 8 lands on 8 x 192 = 1536.
  EXPECT_EQ(chart.lists.bpms.rows[1].pos, 1536);
  ASSERT_EQ(chart.lists.stops.rows.size(), 1u);  // FREEZES is the old name of STOPS
  EXPECT_EQ(chart.lists.stops.rows[0].value, 0.5);
  EXPECT_EQ(chart.raw_stream.lines().lines,
            (std::vector<std::string>{"split:1", "10000\r", "00000\r", "00100\r", "00000\r"}));
  // Index 0 holds the measure's split marker, so the first row of notes is at 1.
  EXPECT_EQ(load_chart(ssc, song.double_locators.at(0), 2).raw_stream.lines().lines.at(1), "1000000001\r");
}

TEST(SmConversion, OnlySmPathsAreConverted) {
  EXPECT_TRUE(is_sm_path("a/b.sm"));
  EXPECT_TRUE(is_sm_path("B.SM"));
  EXPECT_FALSE(is_sm_path("b.ssc"));
  // The dot is needed: a bare "sm" has no extension.
  EXPECT_FALSE(is_sm_path("sm"));
  EXPECT_EQ(song_file_text(sm_song, "song.ssc"), sm_song);
  EXPECT_EQ(song_file_text(sm_song, "song.sm"), ssc_from_sm(sm_song));
}

}  // namespace
}  // namespace chart

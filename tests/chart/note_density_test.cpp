// A chart's notes per second over its song, with tempo changes and stops.
#include <gtest/gtest.h>

#include "chart/note_density.hpp"
#include "chart/song_header.hpp"

namespace {

using namespace chart;

// 120 BPM (a measure of four beats is 2 s) up to beat 8, then 240 BPM, with a stop of 1 s
// at beat 4: measure 0 has four taps, measure 1 a jump and a fake, measure 2 eight taps.
const std::string song =
    "#TITLE:Dense;\r\n#BPMS:0=120,8=240;\r\n#STOPS:4=1;\r\n"
    "#NOTEDATA:;\r\n#STEPSTYPE:pump-single;\r\n#METER:5;\r\n#NOTES:\r\n"
    "10000\r\n01000\r\n00100\r\n00010\r\n,\r\n"
    "10001\r\n00F00\r\n0M000\r\n00000\r\n,\r\n"
    "10000\r\n01000\r\n00100\r\n00010\r\n00001\r\n00010\r\n00100\r\n01000\r\n;\r\n";

LoadedChart dense_chart() {
  const SongHeader header = read_song_header(song, "x/song.ssc", "");
  return load_chart(song, header.single_locators.at(0), 1);
}

TEST(NoteDensity, TempoChangesAndStopsPlaceTheNotesInTime) {
  const NoteDensity d = note_density(dense_chart());
  // The last tap: the stop (1 s), two measures at 120 (4 s), 7/8 of a measure at 240 (0.875 s).
  EXPECT_DOUBLE_EQ(d.length_seconds, 5.875);
  // Measure 2 at 240 BPM lasts 1 s from 5 s on: its eight taps fall in the second 5.
  EXPECT_EQ(d.peak, 8);
  ASSERT_EQ(d.per_second.size(), static_cast<std::size_t>(NoteDensity::parts));
  double notes = 0;
  for (double v : d.per_second) notes += v;  // each part is shorter than a second: counted per second
  EXPECT_NEAR(notes, 14, 1e-9);              // four, the jump's two, eight; not the fake nor the mine
}

TEST(NoteDensity, TheCacheTextReadsBackAndADamagedOneIsRefused) {
  const NoteDensity d = note_density(dense_chart());
  const std::optional<NoteDensity> back = read_density_text(density_text(d));
  ASSERT_TRUE(back.has_value());
  EXPECT_DOUBLE_EQ(back->length_seconds, 5.9);
  EXPECT_EQ(back->peak, 8);
  EXPECT_EQ(back->per_second.size(), d.per_second.size());
  for (const char* damaged : {"", "12", "1;2", "1;2;3,4", "x;y;"}) EXPECT_FALSE(read_density_text(damaged)) << damaged;
  EXPECT_EQ(note_density(LoadedChart()).length_seconds, 0);  // no notes, no graph
}

}  // namespace

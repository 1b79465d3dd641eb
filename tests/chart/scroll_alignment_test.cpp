// Placing scroll changes on rows: refining measures, the markers of the final stream.
#include "chart/scroll_alignment.hpp"

#include <gtest/gtest.h>

#include "chart/measure_stream.hpp"

namespace chart {
namespace {

using Lines = std::vector<std::string>;

// Measures of `rows` rows each; the first row of every measure is "1000k" for measure k.
RawStream measures(std::vector<int> rows) {
  RawStream raw;
  for (std::size_t m = 0; m < rows.size(); ++m) {
    RawMeasure measure;
    for (int r = 0; r < rows[m]; ++r) {
      measure.rows.push_back(r == 0 ? "1000" + std::to_string(m) + "\r" : "0000" + std::to_string(r % 10) + "\r");
    }
    raw.measures.push_back(measure);
  }
  return raw;
}

TimingList scrolls(std::vector<std::pair<double, double>> beat_value) {
  TimingList list;
  list.state = beat_value.empty() ? TimingState::empty : TimingState::rows;
  for (auto [beat, value] : beat_value) list.rows.push_back({beat_to_cr(beat), value});
  return list;
}

TEST(ScrollAlignment, WithoutScrollRowsOneScanDropsRepeatedSplits) {
  for (const TimingList& none : {TimingList(), scrolls({})}) {
    const AlignedStream aligned = align_scrolls(measures({4, 4, 8}), none);
    EXPECT_EQ(aligned.scans, 1u);
    EXPECT_EQ(aligned.stream.lines, (Lines{"scroll:1", "split:1", "10000\r", "00001\r", "00002\r", "00003\r", "10001\r",
                                           "00001\r", "00002\r", "00003\r", "split:2", "10002\r", "00001\r", "00002\r",
                                           "00003\r", "00004\r", "00005\r", "00006\r", "00007\r"}));
  }
}

TEST(ScrollAlignment, MarkersOnRowsThatExist) {
  // At 0: line 0. At measure 2's start: before its (repeated, dropped) split marker. On
  // beat 1 of measure 2. Values are written with two decimals.
  const AlignedStream aligned = align_scrolls(measures({4, 4}), scrolls({{0, 2}, {4, 0.333}, {5, -1}}));
  EXPECT_EQ(aligned.scans, 1u);
  EXPECT_EQ(aligned.stream.lines, (Lines{"scroll:2", "split:1", "10000\r", "00001\r", "00002\r", "00003\r",
                                         "scroll:0.33", "10001\r", "scroll:-1", "00001\r", "00002\r", "00003\r"}));
}

TEST(ScrollAlignment, RefiningKeepsEveryRowInPlace) {
  // Beat 2.5 of a 4-row measure: 8 rows, the marker before the empty row after the third.
  AlignedStream aligned = align_scrolls(measures({4, 4}), scrolls({{2.5, 3}}));
  EXPECT_EQ(aligned.scans, 2u);
  EXPECT_EQ(aligned.stream.lines,
            (Lines{"scroll:1", "split:2", "10000\r", "00000", "00001\r", "00000", "00002\r", "scroll:3", "00000",
                   "00003\r", "00000", "split:1", "10001\r", "00001\r", "00002\r", "00003\r"}));
  // Beat 3.5, between the last row and the next measure: that measure is refined, the
  // next is left as it is.
  aligned = align_scrolls(measures({4, 4}), scrolls({{3.5, 3}}));
  EXPECT_EQ(
      Lines(aligned.stream.lines.begin() + 1, aligned.stream.lines.begin() + 11),
      (Lines{"split:2", "10000\r", "00000", "00001\r", "00000", "00002\r", "00000", "00003\r", "scroll:3", "00000"}));
  EXPECT_EQ(aligned.stream.lines.size(), 16u);
  // Triplets (12 rows, 64 cr apart) and a change at a quarter beat: 48 rows, old row i is
  // row 4i, so the notes stay on their triplet positions.
  const auto refined = refine_measure(measures({12}).measures[0], 48);
  ASSERT_TRUE(refined);
  ASSERT_EQ(refined->rows.size(), 48u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(refined->rows[4 * i], measures({12}).measures[0].rows[i]);
  EXPECT_EQ(refined->rows[3], "00000");
}

TEST(ScrollAlignment, EachRefinementRestartsTheScan) {
  ScrollAlignment state = start_scroll_alignment(measures({4, 4, 4}), scrolls({{0.5, 2}, {9.25, 1}}));
  EXPECT_EQ(scan_scroll_alignment(state), ScanResult::refined);
  EXPECT_EQ(state.scrolls_aligned, 0);
  EXPECT_EQ(state.raw_stream.measures[0].rows.size(), 8u);
  EXPECT_EQ(scan_scroll_alignment(state), ScanResult::refined);
  EXPECT_EQ(state.raw_stream.measures[2].rows.size(), 16u);
  EXPECT_EQ(scan_scroll_alignment(state), ScanResult::finished);
  EXPECT_EQ(state.scrolls_aligned, 1);
  EXPECT_TRUE(state.raw_stream.measures.empty());
  const Lines& lines = state.stream.lines;
  EXPECT_EQ(lines[0], "scroll:1");
  EXPECT_EQ(lines[3], "scroll:2");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "scroll:1"), 2);
}

TEST(ScrollAlignment, OddListsArePlacedInPositionOrder) {
  // Before 0: ignored. Out of order: sorted. Two at one position: the later one counts.
  // Past the last row: not placed. No row at 0: the stream starts at scroll 1.
  const AlignedStream aligned =
      align_scrolls(measures({4}), scrolls({{2, 5}, {-1, 9}, {1, 4}, {2, 6}, {3.5, 7}, {40, 8}}));
  EXPECT_EQ(aligned.scans, 1u);
  EXPECT_EQ(aligned.stream.lines,
            (Lines{"scroll:1", "split:1", "10000\r", "scroll:4", "00001\r", "scroll:6", "00002\r", "00003\r"}));
}

TEST(ScrollAlignment, AChangeNeedingAnEndlessGridIsRefused) {
  // 257 rows (a prime): a change 1 cr in needs 768 x 257 rows.
  const AlignedStream aligned = align_scrolls(measures({257, 4}), scrolls({{1.0 / 192, 2}}));
  EXPECT_NE(aligned.refusal.find("measure 1"), std::string::npos) << aligned.refusal;
}

}  // namespace
}  // namespace chart

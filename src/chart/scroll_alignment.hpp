#pragma once
// Scroll alignment: the play setup applies a scroll change only where a block of the
// stream begins, so every scroll change must sit on a note row. One scan walks the raw
// stream from the start; where a change falls between rows it refines the measure that
// holds it and ends, and the next scan starts again from the top. A scan that refines
// nothing finishes the stream: scroll markers before their rows, repeated split markers
// dropped.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "chart/measure_stream.hpp"
#include "chart/timing_list.hpp"

namespace chart {

// Refining never makes a measure longer than this; a scroll change that would need more
// rows makes the chart unplayable rather than exhaust memory.
inline constexpr std::size_t max_refined_rows = 65536;

// Two chart positions are the same when they differ by less than this.
inline constexpr double same_position = 0.00001;

// The measure refined so that it has a row `offset` cr after its first row: R rows become
// the fewest k x R rows (k = 2, 3, ...) whose grid holds that offset, old row i becomes
// row k x i and the new rows are empty. Nothing when no grid up to max_refined_rows does.
std::optional<RawMeasure> refine_measure(const RawMeasure& measure, double offset);

enum class ScanResult { refined, finished, refused };

// What survives from one scan to the next (the screen restarts between scans).
struct ScrollAlignment {
  RawStream raw_stream;
  // The scroll rows to place, in position order: rows before position 0 left out, and of
  // rows at one position only the last in the file.
  std::vector<TimingRow> scrolls;
  int scrolls_aligned = 1;
  MeasureStream stream;  // the final stream, once a scan has finished
  std::string refusal;   // why the chart cannot be played, after `refused`
};

ScrollAlignment start_scroll_alignment(RawStream raw, const TimingList& scrolls);

// One scan. `finished` leaves the final stream in stream and clears the raw one. It
// always begins with a scroll marker (scroll 1 when no scroll row is at position 0) and
// then the first split marker, as the play setup expects.
ScanResult scan_scroll_alignment(ScrollAlignment& state);

// Every scan in a row, as the screen's restarts would run them.
struct AlignedStream {
  MeasureStream stream;
  std::string refusal;  // empty when the stream is final
  std::size_t scans = 0;
};
AlignedStream align_scrolls(RawStream raw, const TimingList& scrolls);

}  // namespace chart

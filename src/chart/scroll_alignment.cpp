/*
 * Puts every scroll change it can onto a note row and writes the final stream.
 * start_scroll_alignment sorts the changes, then scan_scroll_alignment is run until it no longer
 * returns refined. A scan either collects the row for each change and hands them to finish, or
 * stops at the first change between rows and has that measure refined. Row numbers collected
 * before a refinement are thrown away with the scan, so only a scan without one writes the stream.
 */
#include "chart/scroll_alignment.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "chart/text_conventions.hpp"

namespace chart {
namespace {

bool same(double a, double b) { return std::abs(a - b) < same_position; }

// Every measure spans four beats, so positions are computed, not summed row by row: a
// long stream gathers no rounding error.
double row_position(std::size_t measure, std::size_t row, std::size_t rows) {
  return positions_per_measure * static_cast<double>(measure) +
         positions_per_measure * static_cast<double>(row) / static_cast<double>(rows);
}

// A scroll marker goes before row `row` of measure `measure` (row 0: before its split
// marker).
struct Insert {
  // Valid only within the scan that made it. The k-th insert belongs to the k-th scroll row, which
  // is how finish finds its value.
  std::size_t measure, row;
};

// Makes room for the change at scroll_pos in measure m. A refusal leaves the raw stream as it was
// and sets only the message.
ScanResult refine(ScrollAlignment& state, std::size_t m, double scroll_pos) {
  RawMeasure& measure = state.raw_stream.measures[m];
  const double offset = scroll_pos - positions_per_measure * static_cast<double>(m);
  auto refined = refine_measure(measure, offset);
  if (!refined) {
    state.refusal = "the scroll change at beat " + write_number(scroll_pos / positions_per_beat) +
                    " cannot be put on a row: measure " + std::to_string(m + 1) + " would need more than " +
                    std::to_string(max_refined_rows) + " rows";
    return ScanResult::refused;
  }
  measure = std::move(*refined);
  state.scrolls_aligned = 0;
  return ScanResult::refined;
}

void finish(ScrollAlignment& state, const std::vector<Insert>& inserts) {
  auto& lines = state.stream.lines;
  lines.clear();
  const bool scroll_at_start = !inserts.empty() && inserts.front().measure == 0 && inserts.front().row == 0;
  // The stream has to open with a scroll factor, so 1 is written when no change sits on the very
  // first row.
  if (!scroll_at_start) lines.push_back("scroll:1");
  std::size_t next = 0;
  // No measure with rows has a split of 0, so the first one always gets its marker.
  double last_split = 0;
  const auto& measures = state.raw_stream.measures;
  for (std::size_t m = 0; m < measures.size(); ++m) {
    const auto& rows = measures[m].rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (next < inserts.size() && inserts[next].measure == m && inserts[next].row == i) {
        lines.push_back("scroll:" + write_number(state.scrolls[next].value));
        ++next;
      }
      // Measures of 16, 16 and 8 rows have splits 4, 4 and 2 and get two markers, not three.
      if (i == 0 && measures[m].split() != last_split) {
        last_split = measures[m].split();
        lines.push_back(split_marker(last_split));
      }
      lines.push_back(rows[i]);
    }
  }
  // The rows now live in the final stream, so a finished state has nothing left to scan.
  state.raw_stream.measures.clear();
}

}  // namespace

std::optional<RawMeasure> refine_measure(const RawMeasure& measure, double offset) {
  const std::size_t rows = std::max<std::size_t>(measure.rows.size(), 1);
  // Starts at 2 because the present grid has already failed. With 4 rows and an offset of 64 cr, k
  // = 2 has rows every 96 cr and misses, while k = 3 has them every 64 cr and gives 12 rows.
  for (std::size_t k = 2; k * rows <= max_refined_rows; ++k) {
    const double total = static_cast<double>(k * rows);
    const double j = std::round(offset * total / positions_per_measure);
    if (!same(positions_per_measure * j / total, offset)) continue;
    RawMeasure refined;
    refined.rows.assign(k * rows, "00000");
    // Row i of R and row k * i of k * R lie at the same position, so notes keep their timing and
    // changes that were already on a row stay on one.
    for (std::size_t i = 0; i < measure.rows.size(); ++i) refined.rows[k * i] = measure.rows[i];
    return refined;
  }
  return std::nullopt;
}

ScrollAlignment start_scroll_alignment(RawStream raw, const TimingList& scrolls) {
  ScrollAlignment state;
  state.raw_stream = std::move(raw);
  std::vector<TimingRow> rows;
  for (const TimingRow& row : scrolls.rows) {
    if (row.pos >= 0) rows.push_back(row);
  }
  // Stable, so that rows at one position keep their file order and the loop below can keep the
  // last of them.
  std::stable_sort(rows.begin(), rows.end(), [](const TimingRow& a, const TimingRow& b) { return a.pos < b.pos; });
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k + 1 < rows.size() && same(rows[k].pos, rows[k + 1].pos)) continue;
    state.scrolls.push_back(rows[k]);
  }
  return state;
}

ScanResult scan_scroll_alignment(ScrollAlignment& state) {
  // Set back to 0 by a refinement only. A refused scan leaves it at 1 too, so the result has to
  // tell the two apart.
  state.scrolls_aligned = 1;
  std::vector<Insert> inserts;
  const auto& measures = state.raw_stream.measures;
  const std::size_t count = state.scrolls.size();
  std::size_t s = 0;
  for (std::size_t m = 0; m < measures.size() && s < count; ++m) {
    const std::size_t rows = measures[m].rows.size();
    if (rows == 0) continue;  // holds no row to put a change on
    const double start = row_position(m, 0, rows);
    while (s < count) {
      const double pos = state.scrolls[s].pos;
      // Past the last row of the measure before: that measure holds the change. (Never
      // for the first measure: rows before position 0 were left out.)
      if (pos < start - same_position) return refine(state, m - 1, pos);
      if (pos >= start + positions_per_measure - same_position) break;  // a later measure
      // The nearest row, which still has to be checked: with 4 rows a change at 96 cr gives row 1,
      // but that lies at 192 cr, so the measure is refined to 8 rows. Close to the measure's end
      // the rounding can give `rows` itself, which is no row.
      const double row = std::round((pos - start) * static_cast<double>(rows) / positions_per_measure);
      if (row < static_cast<double>(rows) && same(row_position(m, static_cast<std::size_t>(row), rows), pos)) {
        inserts.push_back({m, static_cast<std::size_t>(row)});
        ++s;
        continue;
      }
      // After the last row of the last measure nothing follows to put it on.
      if (m + 1 == measures.size() && pos > row_position(m, rows - 1, rows)) {
        // The changes are sorted, so the later ones have no row either and are dropped with this
        // one.
        s = count;
        break;
      }
      return refine(state, m, pos);
    }
  }
  finish(state, inserts);
  return ScanResult::finished;
}

AlignedStream align_scrolls(RawStream raw, const TimingList& scrolls) {
  ScrollAlignment state = start_scroll_alignment(std::move(raw), scrolls);
  AlignedStream aligned;
  // This ends because each refinement at least doubles a measure's rows and max_refined_rows
  // bounds them. After a refusal the returned stream is empty, since only finish fills it.
  for (;;) {
    ++aligned.scans;
    const ScanResult result = scan_scroll_alignment(state);
    if (result == ScanResult::refined) continue;
    if (result == ScanResult::refused) aligned.refusal = state.refusal;
    aligned.stream = std::move(state.stream);
    return aligned;
  }
}

}  // namespace chart

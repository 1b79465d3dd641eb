/*
 * Turns a measure stream into blocks of rows and holds, and converts between row numbers and
 * distances from the clock. Building walks the stream once, carrying the chart position and the
 * scroll position from block to block, so each block starts where the one before it ended. Rows
 * inside fake and warp entries get their mark during that walk. The distance methods then combine
 * a block's fixed placement with the moving clock to find the rows to judge.
 */
#include "rules/track.hpp"

#include <algorithm>
#include <cmath>

#include "chart/note_letters.hpp"
#include "chart/scroll_alignment.hpp"
#include "chart/ssc_reader.hpp"

namespace rules {
namespace {

using chart::is_one_of;

// An entry's value is its length in beats, so one of length 0 still covers the row it stands on.
bool inside_entry(const chart::TimingList& list, double p) {
  for (const chart::TimingRow& entry : list.rows) {
    // Row positions are sums of 192 / split steps and carry rounding error.
    if (entry.pos - chart::same_position <= p &&
        p <= entry.pos + chart::positions_per_beat * entry.value + chart::same_position)
      return true;
  }
  return false;
}

double marker_value(const chart::MeasureStream& stream, std::size_t line, double fallback) {
  return line < stream.lines.size() ? chart::marker_value(stream.lines[line]) : fallback;
}

}  // namespace

std::size_t row_cells(const std::string& row, int panels) {
  const std::size_t star = row.find('*');
  // Without a star, find gives npos, the largest size, so the minimum falls to the row's length or
  // the panel count. "00*" with 5 panels has 2 cells.
  return std::min<std::size_t>(std::min(star, row.size()), static_cast<std::size_t>(panels));
}

// A row without cells, empty or starting with a star, counts as complete.
bool row_complete(const std::string& row, int panels) {
  const std::size_t cells = row_cells(row, panels);
  for (std::size_t i = 0; i < cells; ++i) {
    if (!is_one_of(row[i], chart::letters::untaken)) return false;
  }
  return true;
}

// Positive while the row is still ahead. With the block at 384, 4 rows a beat and the clock at
// 400, row 2 lies at 480, so 80 ahead; row_at_distance turns 80 back into 2.
double Block::row_distance(double i, const Clock& clock) const {
  return start_position + chart::positions_per_beat * i / rows_per_beat - clock.position;
}
double Block::row_at_distance(double d, const Clock& clock) const {
  return (clock.position - start_position + d) * rows_per_beat / chart::positions_per_beat;
}
double Block::row_scroll_distance(double i, const Clock& clock) const {
  return scroll_start + chart::positions_per_beat * scroll_factor * i / rows_per_beat - clock.scroll_position;
}
// The scroll factor is a divisor here, so it must not be 0.
double Block::row_at_scroll_distance(double d, const Clock& clock) const {
  return (clock.scroll_position - scroll_start + d) * rows_per_beat / (chart::positions_per_beat * scroll_factor);
}

void Block::judged_rows(const Clock& clock, int screen_height, std::size_t& first, std::size_t& last,
                        double reach) const {
  const double size = static_cast<double>(rows.size());
  // The range reaches back past windows[5] and ahead by windows[4] plus reach, rounded outwards to
  // whole rows.
  const double from = std::max(std::floor(row_at_distance(-66 - clock.windows[5], clock)), 0.0);
  const double to = std::min({std::ceil(row_at_distance(clock.windows[4] + reach, clock)),
                              std::ceil(row_at_distance(screen_height + 66, clock)), size});
  first = static_cast<std::size_t>(std::min(from, size));
  // The bounds stay doubles until here because the end can be negative for a block still far
  // ahead; such a block gets an empty range instead of a cast of a negative number.
  last = to > from ? static_cast<std::size_t>(to) : first;
}

// The block's start and rows per beat must be set already, as the row positions come from them.
// The star goes after the cells, so their indexes stay the same.
void mark_unjudged_rows(Block& block, const chart::TimingLists& lists) {
  for (std::size_t i = 0; i < block.rows.size(); ++i) {
    if (inside_entry(lists.fakes, block.row_position(i))) block.rows[i].push_back('*');
  }
  for (std::size_t i = 0; i < block.rows.size(); ++i) {
    if (inside_entry(lists.warps, block.row_position(i))) block.rows[i].push_back('*');
  }
}

Track build_track(const chart::MeasureStream& stream, const chart::TimingLists& lists, int panels) {
  Track track;
  // Split and scroll live outside the loop, so a block without markers of its own keeps the last
  // values.
  double split = marker_value(stream, 1, 1);
  double scroll = marker_value(stream, 0, 1);
  chart::HoldHeads heads;
  std::vector<chart::HoldSpan> spans;
  double P = 0, S = 0;
  std::size_t cursor = 0;
  while (cursor < stream.lines.size()) {
    const std::size_t start = cursor;
    track.order.push_back(TrackEntry{false, track.blocks.size()});
    // This reference holds for the whole pass, since blocks grows only here and the holds go into
    // another vector.
    Block& block = track.blocks.emplace_back();
    block.start_position = P;
    chart::read_block_markers(stream, cursor, split, scroll);
    block.rows_per_beat = split;
    block.scroll_factor = scroll;
    block.scroll_start = S;
    spans.clear();
    block.rows = chart::read_block_rows(stream, cursor, chart::BlockPlacement{P, split, scroll, S}, panels, heads, spans);
    for (const chart::HoldSpan& span : spans) {
      track.order.push_back(TrackEntry{true, track.holds.size()});
      Hold& hold = track.holds.emplace_back();
      hold.panel = span.panel;
      hold.head_position = span.head_position;
      hold.tail_position = span.tail_position;
      hold.scroll_start = span.scroll_start;
      hold.scroll_end = span.scroll_end;
      hold.appearance = span.appearance;
      hold.fake = span.fake == 1;
    }
    for (std::string& row : block.rows) chart::clear_appearance_letters(row);
    mark_unjudged_rows(block, lists);
    const double rows = static_cast<double>(block.rows.size());
    // 8 rows at split 4 advance the position by 384; with a scroll factor of 0.5 they cover 192 of
    // scroll.
    P += chart::positions_per_beat * rows / split;
    block.scroll_end = S + chart::positions_per_beat * scroll * rows / split;
    S = block.scroll_end;
    // A line that is neither a marker nor a row would stop the reading: pass over it.
    if (cursor == start) ++cursor;
  }
  return track;
}

double last_row_position(const Track& track) {
  double last = 0;
  for (const Block& block : track.blocks) {
    // An empty block has no last row, and size() - 1 would wrap round. A track without rows gives
    // 0.
    if (!block.rows.empty()) last = std::max(last, block.row_position(block.rows.size() - 1));
  }
  return last;
}

}  // namespace rules

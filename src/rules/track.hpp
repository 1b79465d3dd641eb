#pragma once
// The track of a play, built from the final measure stream: one block per run of rows
// between markers, and the holds, in the order the play runs them (each block, then the
// holds whose heads lie in it). Judging rewrites a block's rows in place: a taken cell
// becomes 0 (or F after a Good or a Bad), a row that is never judged again carries a "*".
#include <cstddef>
#include <string>
#include <vector>

#include "chart/measure_stream.hpp"
#include "chart/timing_list.hpp"
#include "rules/clock.hpp"

namespace rules {

// The cells of a row: its first panels characters before any "*" (a shorter row has no
// note on the missing panels).
std::size_t row_cells(const std::string& row, int panels);
inline bool row_is_marked(const std::string& row) { return row.find('*') != std::string::npos; }
// A row is complete when no cell left in it is one that an input takes.
bool row_complete(const std::string& row, int panels);

struct Block {
  // Where the block starts, how many of its rows make a beat, and its scroll factor.
  double start_position = 0, rows_per_beat = 1, scroll_factor = 1;
  double scroll_start = 0, scroll_end = 0;  // the stretch of scroll it covers
  std::vector<std::string> rows;
  bool took_over_scroll = false;  // the block has become the one that scrolls the track
  bool active = true;             // near the visible track: only then is it judged

  double row_position(std::size_t i) const {
    return start_position + chart::positions_per_beat * static_cast<double>(i) / rows_per_beat;
  }
  // Judgement distance of row i (cr) and the fractional row at judgement distance d.
  double row_distance(double i, const Clock& clock) const;
  double row_at_distance(double d, const Clock& clock) const;
  // Scroll distance of row i from the receptor and the fractional row at scroll distance d.
  double row_scroll_distance(double i, const Clock& clock) const;
  double row_at_scroll_distance(double d, const Clock& clock) const;
  // The rows judging looks at this frame: [first, last), on a screen `screen_height` tall;
  // `reach` more rows ahead for presses later in the frame.
  void judged_rows(const Clock& clock, int screen_height, std::size_t& first, std::size_t& last,
                   double reach = 0) const;
};

// Frames a lane keeps counting as held after a release during a hold (0.2 seconds).
inline constexpr int hold_grace_frames = 12;

struct Hold {
  int panel = 0;                                // from 0; its lane is panel + 1
  double head_position = 0, tail_position = 0;  // chart positions; the head follows a held lane
  double scroll_start = 0, scroll_end = 0;
  std::string appearance = "normal";  // normal, vanish or sudden
  bool fake = false;                  // inside a fake region: drawn, never judged
  bool active = true;                 // near the visible track
  bool gone = false;                  // held to its tail: off the track
  int grace_frames_left = -1;         // the grace after a release, counting down; -1 idle
};

struct TrackEntry {
  bool is_hold = false;
  std::size_t index = 0;  // in blocks or holds
};

struct Track {
  std::vector<Block> blocks;
  std::vector<Hold> holds;
  std::vector<TrackEntry> order;  // blocks and holds in the order the play runs them
};

// Appends "*" to the rows inside a fake entry, and another to those inside a warp entry
// (both bounds inclusive).
void mark_unjudged_rows(Block& block, const chart::TimingLists& lists);

// The blocks and holds of the final stream; rows cleaned of appearance letters and marked.
Track build_track(const chart::MeasureStream& stream, const chart::TimingLists& lists, int panels);

// The chart position of the last row of the track.
double last_row_position(const Track& track);

}  // namespace rules

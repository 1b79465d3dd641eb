#pragma once
// The measure stream: the lines a chart's notes become, note rows and the marker lines
// "split:N" (N rows per beat follow) and "scroll:V" (the scroll factor from the next row
// on). The raw stream comes straight from the notes, one split marker before every
// measure; the scroll alignment turns it into the final stream, which the play setup reads
// block by block with the three stream operations at the end of this file.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace chart {

// Panels of a row: 5 in single play, 10 in double play.
inline constexpr int panels_single = 5;
inline constexpr int panels_double = 10;
inline constexpr int max_panels = panels_double;

struct MeasureStream {
  std::vector<std::string> lines;
};

// True for a line the play setup reads as a note row: its first character is a note
// letter ("0" to "4", "M", "F", the appearance letters or the hold body "-").
bool is_note_row(std::string_view line);

// The lines of a NOTES value as the game reads them: line ends (CR LF or LF alone),
// comments (from "//" to the line end) and surrounding spaces and tabs removed, blank lines
// dropped (they are no rows, and counting them would shift their measure's timing), and a
// closing ";" added. What is left are measure separators (lines starting with "," or ";")
// and note rows: every other line, each character that is neither a note character of the
// file (letters::in_files) nor inside a brace group made "0", so that the row keeps one
// character per panel.
std::vector<std::string> read_notes_lines(std::string_view notes);

// One measure of the raw stream. Every measure spans 4 beats and has at least one row, so
// its split marker is rows / 4; rows read from the file end in a carriage return, rows
// added by refining ("00000") do not.
struct RawMeasure {
  std::vector<std::string> rows;
  double split() const { return static_cast<double>(rows.size()) / 4; }
};

// The raw stream (raw_stream), kept by measure so that refining one measure does not
// move the rest of the stream.
struct RawStream {
  std::vector<RawMeasure> measures;
  MeasureStream lines() const;  // the stream as lines: each measure's marker, then its rows
};

std::string split_marker(double split);  // "split:" + the number as written

// Builds the raw stream from the notes lines for `panels` panels. Brace groups become their
// letters first; then hold bodies are filled: from a "2" to the "3" in the same panel every
// row in between gets "-" there, across measures. A hold tail with no open head on its
// panel becomes "0". A measure without rows is read as four empty rows.
RawStream build_raw_stream(const std::vector<std::string>& notes_lines, int panels);

// ---- Reading the final stream (the play setup, block by block) ----

// Where a block lies: its first row's chart position and scroll position, its rows per
// beat and its scroll factor. Row r is at pos_ini + 192 r / split on the chart and at
// scroll_ini + 192 scroll r / split on the track.
struct BlockPlacement {
  double start_position = 0, rows_per_beat = 1, scroll_factor = 1, scroll_start = 0;
};

// Hold heads remembered per panel (head_positions, head_scrolls); they carry over from block to
// block, so a hold may span blocks.
struct HoldHeads {
  std::array<double, max_panels> head_positions{}, head_scrolls{};
};

// A hold ended on a row: what the play setup makes its hold object from. `j` is the panel
// from 0; `appearance` is "normal", "vanish" or "sudden".
struct HoldSpan {
  int panel = 0;  // from 0
  double head_position = 0, tail_position = 0, scroll_start = 0, scroll_end = 0;
  std::string appearance;  // "normal", "vanish" or "sudden"
  int fake = 0;            // 1 inside a fake region
};

// Consumes the marker lines at the cursor: the last split and the last scroll marker met
// set `split` and `scroll`; a kind not met leaves its value as it was.
void read_block_markers(const MeasureStream& stream, std::size_t& index, double& split, double& scroll);

// Records the hold heads of the row and appends a span for every hold tail on it (in
// panel order). `r` is the row's number within its block.
void read_row_holds(std::string_view row, std::size_t r, const BlockPlacement& block, int panels, HoldHeads& heads,
                    std::vector<HoldSpan>& holds);

// Consumes the note rows at the cursor up to the next marker or the end, running
// read_row_holds on each, and returns them without their carriage return.
std::vector<std::string> read_block_rows(const MeasureStream& stream, std::size_t& index, const BlockPlacement& block,
                                         int panels, HoldHeads& heads, std::vector<HoldSpan>& holds);

}  // namespace chart

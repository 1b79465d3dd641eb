#include "chart/measure_stream.hpp"

#include <algorithm>

#include "chart/note_letters.hpp"
#include "chart/ssc_reader.hpp"
#include "chart/text_conventions.hpp"
#include "chart/timing_list.hpp"
#include "engine/core/utf8.hpp"

namespace chart {
namespace {

std::string_view trim_spaces(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

bool is_separator(std::string_view line) { return !line.empty() && (line.front() == ',' || line.front() == ';'); }

// A row as the file wrote it, with every character that is no note of ours (co-op
// letters, lifts, keysounds, digits 5 to 9) made "0", one "0" per character, so the other
// panels keep their places. Brace groups are kept for the letters they become.
std::string row_of_file_line(std::string_view line) {
  std::string row;
  row.reserve(line.size());
  for (std::size_t at = 0; at < line.size();) {
    if (line[at] == '{') {
      const std::size_t close = line.find('}', at);
      const std::size_t end = close == std::string_view::npos ? line.size() : close + 1;
      row.append(line.substr(at, end - at));
      at = end;
      continue;
    }
    row += is_one_of(line[at], letters::in_files) ? line[at] : '0';
    at += engine::utf8_char_bytes(line, at);
  }
  return row;
}

bool is_marker(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view kind = line.substr(0, colon);
  return kind == "split" || kind == "scroll";
}

// Per panel, across measures: whether a "2" body runs (only "2" opens a body, only "3"
// closes it) and whether any hold head waits for its tail.
struct PanelHolds {
  std::array<bool, max_panels> body{}, open{};
};

// Fills the hold bodies of one measure's rows, rows already free of brace groups. A tail
// with no open head on its panel is no note: a hold made from it would start wherever
// that panel's last head stood, maybe at the start of the chart.
void fill_hold_bodies(std::vector<std::string>& rows, int panels, PanelHolds& holds) {
  for (std::string& row : rows) {
    const std::size_t cells = std::min<std::size_t>(panels, row.size());
    for (std::size_t p = 0; p < cells; ++p) {
      if (row[p] == '3') holds.body[p] = false;
      if (holds.body[p]) row[p] = '-';
      if (is_one_of(row[p], letters::hold_tails)) {
        if (!holds.open[p]) row[p] = '0';
        holds.open[p] = false;
      } else if (is_one_of(row[p], letters::hold_heads)) {
        holds.open[p] = true;
      }
      if (row[p] == '2') holds.body[p] = true;
    }
  }
}

}  // namespace

bool is_note_row(std::string_view line) { return !line.empty() && is_one_of(line.front(), letters::in_stream); }

std::vector<std::string> read_notes_lines(std::string_view notes) {
  std::vector<std::string> lines;
  for (std::string_view line : split_string(notes, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_spaces(line.substr(0, line.find("//")));  // "//" starts a comment anywhere
    if (line.empty()) continue;
    if (is_separator(line)) {
      lines.emplace_back(line);
    } else {
      lines.push_back(row_of_file_line(line));
    }
  }
  lines.emplace_back(";");
  return lines;
}

std::string split_marker(double split) { return "split:" + write_number(split); }

MeasureStream RawStream::lines() const {
  MeasureStream stream;
  std::size_t total = measures.size();
  for (const RawMeasure& measure : measures) total += measure.rows.size();
  stream.lines.reserve(total);
  for (const RawMeasure& measure : measures) {
    stream.lines.push_back(split_marker(measure.split()));
    stream.lines.insert(stream.lines.end(), measure.rows.begin(), measure.rows.end());
  }
  return stream;
}

RawStream build_raw_stream(const std::vector<std::string>& notes_lines, int panels) {
  RawStream raw;
  PanelHolds holds;
  panels = std::clamp(panels, 0, max_panels);
  RawMeasure measure;
  for (const std::string& line : notes_lines) {
    if (!is_separator(line)) {
      measure.rows.push_back(line.find('{') == std::string::npos ? line : appearance_letters_of(line));
      continue;
    }
    if (measure.rows.empty()) measure.rows.assign(4, std::string(panels, '0'));
    fill_hold_bodies(measure.rows, panels, holds);
    for (std::string& row : measure.rows) row += '\r';
    raw.measures.push_back(std::move(measure));
    measure = RawMeasure();
  }
  return raw;
}

void read_block_markers(const MeasureStream& stream, std::size_t& index, double& split, double& scroll) {
  for (; index < stream.lines.size() && is_marker(stream.lines[index]); ++index) {
    const std::string& line = stream.lines[index];
    (line.starts_with("split") ? split : scroll) = marker_value(line);
  }
}

void read_row_holds(std::string_view row, std::size_t r, const BlockPlacement& block, int panels, HoldHeads& heads,
                    std::vector<HoldSpan>& holds) {
  const double row_number = static_cast<double>(r);
  const double pos = block.start_position + positions_per_beat * row_number / block.rows_per_beat;
  const double scrolled =
      block.scroll_start + positions_per_beat * block.scroll_factor * row_number / block.rows_per_beat;
  const std::size_t cells = std::min<std::size_t>(std::clamp(panels, 0, max_panels), row.size());
  for (std::size_t p = 0; p < cells; ++p) {
    const char c = row[p];
    if (is_one_of(c, letters::hold_heads)) {
      heads.head_positions[p] = pos;
      heads.head_scrolls[p] = scrolled;
      continue;
    }
    const std::size_t tail = letters::hold_tails.find(c);
    if (tail == std::string_view::npos) continue;
    static constexpr const char* appearance[] = {"normal", "vanish", "vanish", "sudden", "sudden", "normal"};
    static constexpr int fake[] = {0, 0, 1, 0, 1, 1};
    holds.push_back(HoldSpan{static_cast<int>(p), heads.head_positions[p], pos, heads.head_scrolls[p], scrolled,
                             appearance[tail], fake[tail]});
  }
}

std::vector<std::string> read_block_rows(const MeasureStream& stream, std::size_t& index, const BlockPlacement& block,
                                         int panels, HoldHeads& heads, std::vector<HoldSpan>& holds) {
  std::vector<std::string> rows;
  for (; index < stream.lines.size() && is_note_row(stream.lines[index]); ++index) {
    std::string_view row = stream.lines[index];
    read_row_holds(row, rows.size(), block, panels, heads, holds);
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    rows.emplace_back(row);
  }
  return rows;
}

}  // namespace chart

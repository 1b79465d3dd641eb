#include "chart/measure_stream.hpp"

#include <algorithm>

#include "chart/note_letters.hpp"
#include "chart/ssc_reader.hpp"
#include "chart/text_conventions.hpp"
#include "chart/timing_list.hpp"

namespace chart {
namespace {

constexpr std::string_view note_row_letters = "01234MFABCDEGHIJKLNOPQRSTUVWXY-";

std::string_view trim_spaces(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

bool is_separator(std::string_view line) {
  return !line.empty() && (line.front() == ',' || line.front() == ';');
}

// A line of the file that holds a row: a note letter first, or a brace group.
bool is_file_row(std::string_view line) {
  return is_note_row(line) || (!line.empty() && line.front() == '{');
}

bool is_marker(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view kind = line.substr(0, colon);
  return kind == "split" || kind == "scroll";
}

// Fills the hold bodies of one measure's rows, rows already free of brace groups.
void fill_hold_bodies(std::vector<std::string>& rows, int nmode,
                      std::array<bool, max_panels>& held) {
  for (std::string& row : rows) {
    const std::size_t panels = std::min<std::size_t>(nmode, row.size());
    for (std::size_t p = 0; p < panels; ++p) {
      if (row[p] == '3') held[p] = false;
      if (held[p]) row[p] = '-';
      if (row[p] == '2') held[p] = true;
    }
  }
}

}  // namespace

bool is_note_row(std::string_view line) {
  return !line.empty() && note_row_letters.find(line.front()) != std::string_view::npos;
}

std::vector<std::string> read_notes_lines(std::string_view notes) {
  std::vector<std::string> lines;
  for (std::string_view line : split_string(notes, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_spaces(line);
    if (is_separator(line) || is_file_row(line)) lines.emplace_back(line);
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

RawStream build_raw_stream(const std::vector<std::string>& notes_lines, int nmode) {
  RawStream raw;
  std::array<bool, max_panels> held{};
  nmode = std::clamp(nmode, 0, max_panels);
  RawMeasure measure;
  for (const std::string& line : notes_lines) {
    if (!is_separator(line)) {
      measure.rows.push_back(line.find('{') == std::string::npos ? line : notes_appearance(line));
      continue;
    }
    if (measure.rows.empty()) measure.rows.assign(4, std::string(nmode, '0'));
    fill_hold_bodies(measure.rows, nmode, held);
    for (std::string& row : measure.rows) row += '\r';
    raw.measures.push_back(std::move(measure));
    measure = RawMeasure();
  }
  return raw;
}

void get_pm_block_changes(const MeasureStream& stream, std::size_t& index, double& split,
                          double& scroll) {
  for (; index < stream.lines.size() && is_marker(stream.lines[index]); ++index) {
    const std::string& line = stream.lines[index];
    (line.starts_with("split") ? split : scroll) = get_block_value(line);
  }
}

void get_pm_notes_long(std::string_view row, std::size_t r, const BlockPlacement& block, int nmode,
                       HoldHeads& heads, std::vector<HoldSpan>& holds) {
  const double row_number = static_cast<double>(r);
  const double pos = block.pos_ini + cr_per_beat * row_number / block.split;
  const double scrolled = block.scroll_ini + cr_per_beat * block.scroll * row_number / block.split;
  const std::size_t panels = std::min<std::size_t>(std::clamp(nmode, 0, max_panels), row.size());
  for (std::size_t p = 0; p < panels; ++p) {
    const char c = row[p];
    if (std::string_view("24BELNW").find(c) != std::string_view::npos) {
      heads.Pos_ini[p] = pos;
      heads.Scroll_ini[p] = scrolled;
      continue;
    }
    const std::size_t tail = std::string_view("3CGOPX").find(c);
    if (tail == std::string_view::npos) continue;
    static constexpr const char* appareance[] = {"normal", "vanish", "vanish",
                                                 "sudden", "sudden", "normal"};
    static constexpr int fake[] = {0, 0, 1, 0, 1, 1};
    holds.push_back(HoldSpan{static_cast<int>(p), heads.Pos_ini[p], pos, heads.Scroll_ini[p],
                             scrolled, appareance[tail], fake[tail]});
  }
}

std::vector<std::string> get_pm_notes(const MeasureStream& stream, std::size_t& index,
                                      const BlockPlacement& block, int nmode, HoldHeads& heads,
                                      std::vector<HoldSpan>& holds) {
  std::vector<std::string> rows;
  for (; index < stream.lines.size() && is_note_row(stream.lines[index]); ++index) {
    std::string_view row = stream.lines[index];
    get_pm_notes_long(row, rows.size(), block, nmode, heads, holds);
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    rows.emplace_back(row);
  }
  return rows;
}

}  // namespace chart

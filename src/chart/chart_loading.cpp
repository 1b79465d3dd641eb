/*
 * Finds a chart by steps type and number, and reads it into a LoadedChart. Style 2 means double
 * throughout, and every other value is treated as single.
 */
#include "chart/chart_loading.hpp"

#include "chart/ssc_reader.hpp"

namespace chart {

int panels_of(int style) { return style == 2 ? panels_double : panels_single; }

std::optional<std::string> chart_locator(const SongHeader& song, int style, std::size_t chart_number) {
  const auto& locators = style == 2 ? song.double_locators : song.single_locators;
  // Numbers count from 0, so with 2 charts the number 2 is already refused.
  if (chart_number >= locators.size()) return std::nullopt;
  return locators[chart_number];
}

std::string missing_chart_message(const SongHeader& song, int style, std::size_t chart_number) {
  const std::size_t count = (style == 2 ? song.double_locators : song.single_locators).size();
  std::string message = "no " + std::string(style == 2 ? steps_type_double : steps_type_single) + " chart " +
                        std::to_string(chart_number) + ": the file has ";
  if (count > 0) {
    message += std::to_string(count) + " (" + (count == 1 ? "0" : "0 to " + std::to_string(count - 1)) + ")";
  } else if (const std::string others = other_charts_text(song); !others.empty()) {
    message += "none, only " + others;
  } else {
    message += "none";
  }
  return message;
}

// The song's lists are read first because the chart's own fall back on them. A chart without NOTES
// is read as empty text, which still yields one measure of four empty rows. Without a tempo the
// chart is returned all the same, with the reason in refusal, so callers have to look at it before
// playing.
LoadedChart load_chart(std::string_view file_text, std::string_view locator, int style) {
  LoadedChart chart;
  chart.panels = panels_of(style);
  chart.song = song_timing(file_text);
  const std::string_view section = chart_section(file_text, locator);
  chart.offset = chart_offset(file_text, section);
  chart.lists = chart_timing(section, chart.song);
  chart.notes_lines = read_notes_lines(tag_value(section, "NOTES").value_or(""));
  chart.raw_stream = build_raw_stream(chart.notes_lines, chart.panels);
  if (chart.lists.bpms.rows.empty()) {
    chart.refusal =
        "the chart has no tempo: neither the chart nor the song has a BPMS row "
        "with a tempo above 0";
  }
  return chart;
}

}  // namespace chart

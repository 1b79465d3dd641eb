#include "chart/chart_loading.hpp"

#include "chart/ssc_reader.hpp"

namespace chart {

int panels_of(int select_type) { return select_type == 2 ? panels_double : panels_single; }

std::optional<std::string> chart_locator(const SongHeader& song, int select_type,
                                         std::size_t lvl_select) {
  const auto& locators = select_type == 2 ? song.dchartpos : song.schartpos;
  if (lvl_select >= locators.size()) return std::nullopt;
  return locators[lvl_select];
}

std::string missing_chart_message(const SongHeader& song, int select_type,
                                  std::size_t lvl_select) {
  const std::size_t count = (select_type == 2 ? song.dchartpos : song.schartpos).size();
  std::string message = "no " + std::string(select_type == 2 ? steps_type_double : steps_type_single) +
                        " chart " + std::to_string(lvl_select) + ": the file has ";
  if (count > 0) {
    message += std::to_string(count) + " (" +
               (count == 1 ? "0" : "0 to " + std::to_string(count - 1)) + ")";
  } else if (const std::string others = other_charts_text(song); !others.empty()) {
    message += "none, only " + others;
  } else {
    message += "none";
  }
  return message;
}

LoadedChart load_chart(std::string_view ssc_file, std::string_view locator, int select_type) {
  LoadedChart chart;
  chart.nmode = panels_of(select_type);
  chart.song = song_timing(ssc_file);
  const std::string_view section = get_chart_info(ssc_file, locator);
  chart.offset = chart_offset(ssc_file, section);
  chart.lists = chart_timing(section, chart.song);
  chart.a_notes_file = read_notes_lines(get_key_value(section, "NOTES").value_or(""));
  chart.a_steps_file_2 = build_raw_stream(chart.a_notes_file, chart.nmode);
  if (chart.lists.a_bpms.rows.empty()) {
    chart.refusal =
        "the chart has no tempo: neither the chart nor the song has a BPMS row "
        "with a tempo above 0";
  }
  return chart;
}

}  // namespace chart

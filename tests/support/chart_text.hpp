#pragma once
// Charts written from rows for tests: an .ssc text with one chart.
#include <string>
#include <utility>
#include <vector>

namespace play_testing {

// An .ssc text with one chart. `measures` are the chart's measures, each a list of rows;
// `timing` holds extra tag lines such as "#STOPS:192=1;" (song level, so the chart uses them).
inline std::string make_ssc(const std::vector<std::vector<std::string>>& measures, const std::string& timing = "",
                            const std::string& style = "pump-single", double bpm = 150) {
  std::string text =
      "#TITLE:Test Song;\r\n#ARTIST:Tester;\r\n#MUSIC:song.ogg;\r\n#OFFSET:0;\r\n#BPMS:0=" + std::to_string(bpm) +
      ";\r\n" + timing;
  text += "#NOTEDATA:;\r\n#STEPSTYPE:" + style + ";\r\n#METER:5;\r\n#NOTES:\r\n";
  for (std::size_t m = 0; m < measures.size(); ++m) {
    for (const std::string& row : measures[m]) text += row + "\r\n";
    text += m + 1 < measures.size() ? ",\r\n" : ";\r\n";
  }
  return text;
}

// Rows of a measure: `count` empty rows with the given rows set, e.g. rows(4, {{0, "10000"}}).
inline std::vector<std::string> rows(int count, std::vector<std::pair<int, std::string>> set, int panels = 5) {
  std::vector<std::string> measure(static_cast<std::size_t>(count), std::string(static_cast<std::size_t>(panels), '0'));
  for (auto& [at, row] : set) measure[static_cast<std::size_t>(at)] = row;
  return measure;
}

}  // namespace play_testing

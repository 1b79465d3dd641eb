#pragma once
// Reading the chosen chart out of its file: the offset, the song's and the chart's timing
// lists, the notes and the raw measure stream, as the chart loading screen does before the
// scroll alignment runs.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/measure_stream.hpp"
#include "chart/song_header.hpp"
#include "chart/timing_list.hpp"

namespace chart {

// style 1 is single play, 2 double play.
int panels_of(int style);

// The locator of chart `chart_number` of the steps type, as the level choice picks it;
// nothing when the song has no such chart.
std::optional<std::string> chart_locator(const SongHeader& song, int style, std::size_t chart_number);

// Why the song has no such chart, in the words every program of ours uses: "no pump-single
// chart 2: the file has 2 (0 to 1)", "... the file has none, only 3 dance-single charts".
std::string missing_chart_message(const SongHeader& song, int style, std::size_t chart_number);

struct LoadedChart {
  int panels = panels_single;
  double offset = 0;
  TimingLists song;   // a_bpms_b, a_stops_b, ...: the whole file's lists
  TimingLists lists;  // bpms, stops, ...: the chart's, after the fallback
  std::vector<std::string> notes_lines;
  RawStream raw_stream;
  // Why the game cannot play this chart; empty when it can.
  std::string refusal;
};

LoadedChart load_chart(std::string_view file_text, std::string_view locator, int style);

}  // namespace chart

#pragma once
// How dense a chart is over its song: the notes per second in equal parts of the time from
// the start to the last note, the most notes within one second, and that length. The song
// library works it out once per chart and keeps it in the song cache as text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_loading.hpp"

namespace chart {

struct NoteDensity {
  static constexpr int parts = 48;
  double length_seconds = 0;       // from the start of the chart to its last note
  double peak = 0;                 // most notes within one second
  std::vector<double> per_second;  // notes per second in each of `parts` equal parts (of at least 1 s)
};

// The density of a chart read by load_chart. Tempo changes and stops move the notes in
// time; the other timing effects are left out, which a graph of this size does not show.
NoteDensity note_density(const LoadedChart& chart);

// The density as the cache keeps it: "length;peak;v,v,...", one decimal each.
std::string density_text(const NoteDensity& density);
// Nothing for a text that is not one (a damaged cache).
std::optional<NoteDensity> read_density_text(std::string_view text);

}  // namespace chart

/*
 * Works out how dense a chart is from its raw stream, and turns the result into cache text and
 * back. note_density walks the rows in position order with one cursor over the tempo changes and
 * one over the stops, giving each step a time in seconds. The peak and the graph are then counted
 * from that list of times. density_text and read_density_text have to agree on the layout and on
 * the number of parts.
 */
#include "chart/note_density.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "chart/note_letters.hpp"
#include "engine/core/ini.hpp"

namespace chart {
namespace {

// Cells a player steps on: taps and hold heads, also with an appearance; fakes and mines
// are not steps.
constexpr std::string_view steps = "124AJSBL";
// One day in seconds. The cap keeps a nearly stopped tempo or a huge stop from producing times too
// large for the casts to whole seconds below.
constexpr double longest_song = 24 * 60 * 60;

std::string one_decimal(double value) { return engine::number_text(std::round(value * 10) / 10); }

}  // namespace

NoteDensity note_density(const LoadedChart& chart) {
  // Seconds per cr at each tempo change, in position order; the last change for a position wins.
  std::map<double, double> tempo;
  for (const TimingRow& row : chart.lists.bpms.rows) tempo[row.pos] = row.value;
  // The walk needs a segment from position 0 on, so a first change that comes later also holds
  // before it; without any change the tempo is 120.
  if (tempo.empty() || tempo.begin()->first > 0) tempo.emplace(0, tempo.empty() ? 120 : tempo.begin()->second);
  std::map<double, double> stops;
  // Stops at one position add up, unlike tempo changes.
  for (const TimingRow& row : chart.lists.stops.rows)
    if (row.value > 0) stops[row.pos] += row.value;

  // A tempo of 0 or less moves no time.
  const auto seconds_per_cr = [](double bpm) { return bpm > 0 ? 1 / (3.2 * bpm) : 0; };
  std::vector<double> times;
  auto segment = tempo.begin();
  auto stop = stops.begin();
  double tempo_seconds = 0, stopped_seconds = 0;  // up to the segment's start; of the stops passed
  for (std::size_t m = 0; m < chart.raw_stream.measures.size(); ++m) {
    const RawMeasure& measure = chart.raw_stream.measures[m];
    const double rows = static_cast<double>(measure.rows.size());
    for (std::size_t r = 0; r < measure.rows.size(); ++r) {
      const double pos =
          static_cast<double>(m) * positions_per_measure + static_cast<double>(r) * positions_per_measure / rows;
      // Each segment passed adds its whole length in time. At 120 BPM a beat of 192 cr gives 192 /
      // (3.2 * 120) = 0.5 s.
      for (auto next = std::next(segment); next != tempo.end() && next->first <= pos; segment = next++)
        tempo_seconds += (next->first - segment->first) * seconds_per_cr(segment->second);
      // Strictly before: a note on the stop's own position is hit before the stop holds the chart.
      for (; stop != stops.end() && stop->first < pos; ++stop) stopped_seconds += stop->second;
      const double seconds = tempo_seconds + (pos - segment->first) * seconds_per_cr(segment->second) + stopped_seconds;
      const std::string& row = measure.rows[r];
      const auto count = std::count_if(row.begin(), row.end(), [](char c) { return is_one_of(c, steps); });
      // One entry per step, so a row with two taps counts twice.
      times.insert(times.end(), static_cast<std::size_t>(count), std::min(seconds, longest_song));
    }
  }
  NoteDensity d;
  d.per_second.assign(NoteDensity::parts, 0);
  // The parts are already zero here, so a chart without steps still gives a text that reads back.
  if (times.empty()) return d;
  d.length_seconds = times.back();
  std::map<long, int> by_second;
  for (double t : times) ++by_second[static_cast<long>(t)];
  for (const auto& [second, count] : by_second) d.peak = std::max(d.peak, static_cast<double>(count));
  // For a length of 96 s a part is 2 s; the last note gives index 48, which the min below puts
  // into part 47.
  const double part = std::max(d.length_seconds, 1.0) / NoteDensity::parts;
  for (double t : times)
    ++d.per_second[std::min<std::size_t>(NoteDensity::parts - 1, static_cast<std::size_t>(t / part))];
  // Over a part shorter than a second (a chart of a few seconds) the notes count per second.
  for (double& v : d.per_second) v /= std::max(part, 1.0);
  return d;
}

std::string density_text(const NoteDensity& density) {
  std::string text = one_decimal(density.length_seconds) + ";" + one_decimal(density.peak) + ";";
  for (std::size_t k = 0; k < density.per_second.size(); ++k)
    text += (k ? "," : "") + one_decimal(density.per_second[k]);
  return text;
}

std::optional<NoteDensity> read_density_text(std::string_view text) {
  // The second search is skipped when the first fails, as npos + 1 would wrap to 0 and search from
  // the start.
  const std::size_t first = text.find(';'), second = first == text.npos ? text.npos : text.find(';', first + 1);
  if (second == text.npos) return std::nullopt;
  NoteDensity d;
  d.length_seconds = std::clamp(engine::leading_number(text.substr(0, first)), 0.0, longest_song);
  d.peak = std::clamp(engine::leading_number(text.substr(first + 1)), 0.0, 1e6);
  std::string_view values = text.substr(second + 1);
  while (!values.empty() && d.per_second.size() < NoteDensity::parts) {
    d.per_second.push_back(std::clamp(engine::leading_number(values), 0.0, 1e6));
    const std::size_t comma = values.find(',');
    values = comma == values.npos ? std::string_view() : values.substr(comma + 1);
  }
  // Too few values reject the text; values past the last part are ignored.
  if (d.per_second.size() != NoteDensity::parts) return std::nullopt;
  return d;
}

}  // namespace chart

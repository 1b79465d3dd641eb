/*
 * Turns a song file's text into a chart ready to play, and starts plays from it. Loading and
 * scroll alignment can both refuse, and the reason is passed on as text.
 */
#include "rules/playable_chart.hpp"

#include "chart/chart_loading.hpp"
#include "chart/scroll_alignment.hpp"

namespace rules {

PlayableChart read_playable_chart(std::string_view file_text, std::string_view locator, int style) {
  PlayableChart playable;
  chart::LoadedChart loaded = chart::load_chart(file_text, locator, style);
  playable.panels = loaded.panels;
  playable.offset = loaded.offset;
  if (!loaded.refusal.empty()) {
    playable.refusal = loaded.refusal;
    return playable;
  }
  // Alignment comes before the lists are moved out below, as it works with their scrolls.
  chart::AlignedStream aligned = chart::align_scrolls(std::move(loaded.raw_stream), loaded.lists.scrolls);
  if (!aligned.refusal.empty()) {
    playable.refusal = aligned.refusal;
    return playable;
  }
  playable.lists = std::move(loaded.lists);
  playable.stream = std::move(aligned.stream);
  return playable;
}

Play start_play(const PlayableChart& chart, Options options) {
  options.panels = chart.panels;
  return Play(build_track(chart.stream, chart.lists, chart.panels), chart.lists, options);
}

}  // namespace rules

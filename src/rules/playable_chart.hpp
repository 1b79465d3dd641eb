#pragma once
// A chart as play reads it from its song file: the offset, the timing lists and the final
// measure stream after the scroll alignment; and the play that starts from it.
#include <string>
#include <string_view>

#include "chart/measure_stream.hpp"
#include "chart/timing_list.hpp"
#include "rules/play.hpp"

namespace rules {

struct PlayableChart {
  int panels = chart::panels_single;
  double offset = 0;
  chart::TimingLists lists;
  chart::MeasureStream stream;
  std::string refusal;  // why the game cannot play it; empty when it can
};

// `file_text` is the song file as the game reads it, `locator` the chart's, style 1 single
// or 2 double.
PlayableChart read_playable_chart(std::string_view file_text, std::string_view locator, int style);

// A play of the chart from its first frame. `options.panels` is the chart's.
Play start_play(const PlayableChart& chart, Options options);

}  // namespace rules

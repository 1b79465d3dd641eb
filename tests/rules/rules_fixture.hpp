#pragma once
// A play by the rules alone, of a chart written from rows, stepped with fixed frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/chart_loading.hpp"
#include "chart/song_header.hpp"
#include "rules/playable_chart.hpp"
#include "support/chart_text.hpp"

namespace rules_testing {

inline rules::Play start(const std::string& ssc, int style = 1, rules::Options options = {}) {
  const chart::SongHeader song = chart::read_song_header(ssc, "test.ssc", "");
  const auto locator = chart::chart_locator(song, style, 0);
  EXPECT_TRUE(locator.has_value());
  const rules::PlayableChart playable = rules::read_playable_chart(ssc, locator.value_or(""), style);
  EXPECT_EQ(playable.refusal, "");
  return rules::start_play(playable, options);
}

// Runs frames without input up to and including frame `last` (counted from 1), whose
// events are `events`; `first_events` go into the first frame. Returns the last frame's report.
inline rules::FrameReport play_to_frame(rules::Play& play, long last, std::vector<rules::PanelEvent> events,
                                        std::vector<rules::PanelEvent> first_events = {}, double seconds = 1.0 / 60) {
  while (play.frames() + 1 < last) {
    const bool first = play.frames() == 0;
    play.step(seconds, first ? first_events : std::vector<rules::PanelEvent>{});
  }
  return play.step(seconds, events);
}

}  // namespace rules_testing

#pragma once
// The chart's timing acting on the row clock while the song plays: tempo changes, speed
// changes, stops, delays and warps. They run at the end of every frame in this order,
// after the clock was advanced at the start of the frame; each walks its list with an
// index and never goes back.
#include "chart/timing_list.hpp"
#include "rules/clock.hpp"

namespace rules {

// The effects' state as a play starts.
void reset_timing_effects(TimingEffects& effects, const chart::TimingLists& lists);
// The ratio of the first speed entry, or 1 without any.
double first_speed_ratio(const chart::TimingLists& lists);

// The start of a frame: the clock's advance by the frame's length and the judgement
// windows (5 frames a step for the normal judgement, 2 for the hard one).
void advance_clock(Clock& clock, double delta, Judging judging);

void apply_tempo_changes(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists);
void apply_speed_changes(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists);
void apply_stops(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists);
void apply_delays(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists);
void apply_warps(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists);
// The effects and the clock's tempo and scroll speed as they stand with the clock at
// `position`: what lies before it has been crossed, a stop, delay or warp on it is still to
// come.
void place_timing_effects(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists, double position);
// All five, in their order.
void run_timing_effects(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists);

// The time the chart's timing takes from chart position `from` to `to` (negative when `to`
// lies before): each stretch at its tempo, stops and delays between the two counted, warped
// stretches taking no time.
double chart_seconds(const chart::TimingLists& lists, double from, double to);

// The scroll position on the receptor row, from the current scroll block.
void update_scroll_position(Clock& clock);

}  // namespace rules

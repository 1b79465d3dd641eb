#pragma once
// The chart's timing acting on the row clock while the song plays: tempo changes, speed
// changes, stops, delays and warps. The conductor runs them at the end of every frame in
// this order, after the clock was advanced at the start of the frame; each walks its list
// with an index and never goes back.
#include "game/play_options.hpp"
#include "game/play_state.hpp"

namespace play {

using game::PlayState;

// The effects' state as the conductor starts.
void reset_timing_effects(PlayState& play);
// The ratio of the first speed entry, or 1 without any.
double first_speed_ratio(const PlayState& play);

// The start of a frame: the clock's advance by the frame's length and the judgement
// windows (k = 5 for the normal judgement, 2 for the hard one).
void advance_clock(PlayState& play, double delta, game::Judging judging);

void apply_tempo_changes(PlayState& play);
void apply_speed_changes(PlayState& play);
void apply_stops(PlayState& play);
void apply_delays(PlayState& play);
void apply_warps(PlayState& play);
// All five, in their order.
void run_timing_effects(PlayState& play);

// The scroll position on the receptor row, from the current scroll block.
void update_scroll_position(PlayState& play);

}  // namespace play

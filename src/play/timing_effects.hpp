#pragma once
// The chart's timing acting on the row clock while the song plays: tempo changes, speed
// changes, stops, delays and warps. The conductor runs them at the end of every frame in
// this order, after the clock was advanced at the start of the frame; each walks its list
// with an index and never goes back.
#include "play/play_state.hpp"

namespace play {

// The effects' state as the conductor starts.
void reset_timing_effects(PlayState& play);
// The ratio of the first speed entry, or 1 without any.
double first_speed_ratio(const PlayState& play);

// The start of a frame: the clock's advance by the frame's length and the judgement
// windows (k = 5 for the normal judgement, 2 for the hard one).
void logic_steps(PlayState& play, double delta, int cmd_judge);

void effect_bpm(PlayState& play);
void effect_speed(PlayState& play);
void effect_stop(PlayState& play);
void effect_delay(PlayState& play);
void effect_warp(PlayState& play);
// All five, in their order.
void run_timing_effects(PlayState& play);

// The scroll position on the receptor row, from the current scroll block.
void update_cr_scroll(PlayState& play);

}  // namespace play

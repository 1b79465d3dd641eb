#pragma once
// The judgement rule: how far from the receptor row a press may land for each judgement,
// and what each judgement does to the score, the combo and the life.
#include "game/play_options.hpp"
#include "game/play_state.hpp"

namespace play {

// Judgements: 1 Perfect, 2 Great, 3 Good, 4 Bad, 5 Miss.
inline constexpr int judge_perfect = 1, judge_great = 2, judge_good = 3, judge_bad = 4, judge_miss = 5;

// The windows of judgements 1 to 5 for this frame, in chart positions: multiples of the
// frame's advance (5 frames a step with the normal judgement, 2 with the hard one), so a
// window is as wide in time whatever the tempo.
void set_judgement_windows(game::PlayState& play, game::Judging judging);

// The judgement of a press `distance` away from the receptor row (either side): Perfect to
// Bad; a press beyond the Bad window takes nothing and is never asked about.
int judgement_at(const game::PlayState& play, double distance);

// Applies a judgement to the score, the combo and the life; nothing once the stage failed.
void apply_judgement(game::PlayState& play, int judgement);

}  // namespace play

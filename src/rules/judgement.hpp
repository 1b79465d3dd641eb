#pragma once
// The judgement rule: how far from the receptor row a press may land for each judgement,
// and what each judgement does to the score, the combo and the life.
#include <vector>

#include "rules/clock.hpp"

namespace rules {

// Judgements: 1 Perfect, 2 Great, 3 Good, 4 Bad, 5 Miss.
inline constexpr int judge_perfect = 1, judge_great = 2, judge_good = 3, judge_bad = 4, judge_miss = 5;

// What the judgements add up to.
struct Counters {
  int perfect = 0, great = 0, good = 0, bad = 0, miss = 0;
  int combo = 1, miss_combo = 0, max_combo = 0;
  double score = 0;
  double life = 1;  // 0 to 100 (for a moment outside between two frames)
  bool stage_failed = false;

  bool operator==(const Counters&) const = default;
};

// The windows of judgements 1 to 5 for this frame, in chart positions: multiples of the
// frame's advance (5 frames a step with the normal judgement, 2 with the hard one), so a
// window is as wide in time whatever the tempo.
void set_judgement_windows(Clock& clock, Judging judging);

// The judgement of a press `distance` away from the receptor row (either side): Perfect to
// Bad; a press beyond the Bad window takes nothing and is never asked about.
int judgement_at(const Clock& clock, double distance);

// How early or late presses came: the mean of their errors and the spread about it (the
// standard deviation), in milliseconds; both 0 without presses.
struct TimingError {
  double mean_ms = 0, spread_ms = 0;
};
TimingError timing_error(const std::vector<double>& errors_ms);

// Applies a judgement to the score, the combo and the life; nothing once the stage failed.
// True when it counted.
bool apply_judgement(Counters& counters, Clock& clock, int judgement);

}  // namespace rules

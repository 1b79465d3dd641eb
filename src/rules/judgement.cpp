/*
 * Turns a press's distance into a judgement and adds judgements to the counters. The windows must
 * be set from the frame's advance before a distance is compared with them. Applying a judgement
 * also marks the clock, which stops the play from taking further plain taps in that frame.
 */
#include "rules/judgement.hpp"

#include <cmath>

namespace rules {

void set_judgement_windows(Clock& clock, Judging judging) {
  const double frames_per_step = judging == Judging::hard ? 2 : 5;
  // At 2 rows a frame the normal windows are 10, 20, 30, 40 and 50 rows, the hard ones 4 to 20.
  for (int i = 1; i <= 5; ++i) clock.windows[i] = clock.rows_this_frame * i * frames_per_step;
}

int judgement_at(const Clock& clock, double distance) {
  for (int k = judge_perfect; k <= judge_good; ++k) {
    if (std::abs(distance) <= clock.windows[k]) return k;
  }
  return judge_bad;
}

TimingError timing_error(const std::vector<double>& errors_ms) {
  TimingError t;
  if (errors_ms.empty()) return t;
  double sum = 0;
  for (double e : errors_ms) sum += e;
  t.mean_ms = sum / static_cast<double>(errors_ms.size());
  double squares = 0;
  for (double e : errors_ms) squares += (e - t.mean_ms) * (e - t.mean_ms);
  t.spread_ms = std::sqrt(squares / static_cast<double>(errors_ms.size()));
  return t;
}

bool apply_judgement(Counters& c, Clock& clock, int judgement) {
  if (c.stage_failed) return false;
  clock.judged_this_frame = true;
  switch (judgement) {
    case judge_perfect:
      c.combo += 1, c.miss_combo = 0, c.perfect += 1, c.score += 1000;
      // The test precedes the gain, so 99.8 becomes 100.3 until the next Play::run_step clamps it.
      if (c.life < 100) c.life += 0.5;
      break;
    case judge_great:
      c.combo += 1, c.miss_combo = 0, c.great += 1, c.score += 500;
      if (c.life < 100) c.life += 0.2;
      break;
    case judge_good:
      c.miss_combo = 0, c.good += 1, c.score += 500;
      if (c.life < 100) c.life += 0.1;
      break;
    case judge_bad: c.combo = 0, c.miss_combo = 0, c.bad += 1, c.life -= 2; break;
    default: c.combo = 0, c.miss_combo += 1, c.miss += 1, c.score -= 500, c.life -= 5; break;
  }
  if (c.score < 0) c.score = 0;
  return true;
}

}  // namespace rules

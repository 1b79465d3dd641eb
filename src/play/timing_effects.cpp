/*
 * Keeps the row clock in step with the chart's timing lists. advance_clock first moves the
 * position by a whole frame at the tempo in force, which may overshoot a change;
 * run_timing_effects then corrects the position, the tempo and the scroll speed. The state lies in
 * p.clock and p.effects, where each list has its own index. For tempos and speeds the index names
 * the entry in force, for stops, delays and warps the next one to deal with. reset_timing_effects
 * has to run before the first frame.
 */
#include "play/timing_effects.hpp"

#include <algorithm>
#include <cmath>

#include "play/judgement.hpp"

namespace play {
namespace {

const std::vector<chart::TimingRow>& rows_of(const chart::TimingList& list) { return list.rows; }

// A stop and a delay share their arithmetic: the clock stays on the entry's position while
// its unheld advance adds up to the entry's length at the tempo in force, then goes on with
// the exact excess.
void hold_clock(PlayState& p, const chart::TimingList& list, std::size_t& index, double& time_count, bool& has_next,
                double& next_time) {
  // time_count is in rows, not seconds. At 120 BPM a stop of 0.5 at row 1000 gives L = 0.5 * 3.2 *
  // 120 = 192. A clock at 1006.4 is put back to 1000 and 6.4 is counted; each later frame adds its
  // advance, until position plus count passes 1192. At 1196.4 the clock goes on from 1004.4.
  const auto& rows = rows_of(list);
  while (index < rows.size() && p.clock.position + time_count >= rows[index].pos) {
    const double P = rows[index].pos;
    const double L = rows[index].value * 3.2 * p.clock.bpm;
    if (p.clock.position + time_count <= P + L) {
      time_count += p.clock.position - P;
      p.clock.position = P;
      // The index stays on the entry while it holds, so the next frame comes back to it with the
      // count so far.
      break;
    }
    p.clock.position = P + (p.clock.position + time_count - P - L);
    time_count = 0;
    ++index;
  }
  // During a hold these still name the held entry, and the clock stands exactly on its row;
  // apply_warps recognises a hold by that equality. A next_time of 0 means nothing unless has_next
  // is true.
  has_next = index < rows.size();
  next_time = has_next ? rows[index].pos : 0;
}

// hold_clock does not run for a list reported absent, so for such a list the values set here stay,
// and apply_warps reads them.
void refresh_next(PlayState& p) {
  const auto& stops = p.chart.lists.stops.rows;
  const auto& delays = p.chart.lists.delays.rows;
  p.effects.has_next_stop = p.effects.stop_index < stops.size();
  p.effects.next_stop_row = p.effects.has_next_stop ? stops[p.effects.stop_index].pos : 0;
  p.effects.has_next_delay = p.effects.delay_index < delays.size();
  p.effects.next_delay_row = p.effects.has_next_delay ? delays[p.effects.delay_index].pos : 0;
}

}  // namespace

void reset_timing_effects(PlayState& p) {
  p.effects.tempo_index = p.effects.speed_index = p.effects.stop_index = p.effects.delay_index = p.effects.warp_index =
      0;
  p.effects.previous_speed_ratio = p.effects.speed_ratio = first_speed_ratio(p);
  // Any length but 0 serves here: with speed_changed false, apply_speed_changes then leaves
  // scroll_speed alone until the first change is reached.
  p.effects.speed_change_length = 4;
  p.effects.speed_change_unit = 0;
  p.effects.speed_change_row = 0;
  p.effects.speed_change_elapsed = p.effects.stop_elapsed = p.effects.delay_elapsed = 0;
  p.effects.speed_changed = false;
  refresh_next(p);
}

double first_speed_ratio(const PlayState& p) {
  const auto& speeds = p.chart.lists.speeds.rows;
  return speeds.empty() ? 1.0 : speeds.front().value;
}

void advance_clock(PlayState& p, double delta, game::Judging judging) {
  p.clock.frame_seconds = delta;
  // At 120 BPM a frame of 1/60 second gives 3.2 * 120 / 60 = 6.4 rows. A tempo change inside the
  // frame is not seen yet; apply_tempo_changes makes up for it.
  p.clock.rows_this_frame = 3.2 * p.clock.bpm * p.clock.frame_seconds;
  p.clock.position += p.clock.rows_this_frame;
  set_judgement_windows(p, judging);
}

void apply_tempo_changes(PlayState& p) {
  const auto& rows = p.chart.lists.bpms.rows;
  while (p.effects.tempo_index + 1 < rows.size() && p.clock.position >= rows[p.effects.tempo_index + 1].pos) {
    const chart::TimingRow& next = rows[p.effects.tempo_index + 1];
    // The overshoot past the change is re-timed at the new tempo, so no time is lost.
    const double t = (p.clock.position - next.pos) / p.clock.bpm;
    // With 120 BPM, a change to 240 at row 1000 and the clock at 1006, t is 6 / 120 = 0.05 and the
    // position becomes 1000 + 0.05 * 240 = 1012. The loop then tests this new position against the
    // following change.
    p.clock.bpm = next.value;
    p.clock.position = next.pos + t * p.clock.bpm;
    ++p.effects.tempo_index;
  }
}

void apply_speed_changes(PlayState& p) {
  if (p.chart.lists.speeds.absent()) return;
  const auto& rows = p.chart.lists.speeds.rows;
  while (p.effects.speed_index + 1 < rows.size() && p.clock.position >= rows[p.effects.speed_index + 1].pos) {
    const chart::TimingRow& next = rows[p.effects.speed_index + 1];
    // A change that cuts into an unfinished one starts from the full value of the entry before it,
    // not from the ratio reached so far.
    p.effects.previous_speed_ratio = rows[p.effects.speed_index].value;
    p.effects.speed_ratio = next.value;
    p.effects.speed_change_unit = next.unit;
    // With unit 1 the length is turned from seconds into beats: 2 seconds at 120 BPM give 4.
    // Progress is then counted from each frame's rows, so it runs on through stops and delays;
    // with other units it follows the position and waits with the clock.
    if (next.unit == 1) {
      p.effects.speed_change_length = p.clock.bpm / 60 * next.length;
      p.effects.speed_change_elapsed = p.clock.position - next.pos;
    } else {
      p.effects.speed_change_length = next.length;
    }
    p.effects.speed_change_row = next.pos;
    ++p.effects.speed_index;
    p.effects.speed_changed = true;
  }
  // A length of 0 switches at once and keeps the division below from dividing by zero.
  if (p.effects.speed_change_length == 0) {
    p.clock.scroll_speed = p.effects.speed_ratio * p.clock.note_speed;
  } else if (p.effects.speed_changed) {
    double b = 0;
    if (p.effects.speed_change_unit == 1) {
      b = p.effects.speed_change_elapsed / chart::positions_per_beat;
      p.effects.speed_change_elapsed += p.clock.rows_this_frame;
    } else {
      b = (p.clock.position - p.effects.speed_change_row) / chart::positions_per_beat;
    }
    // From ratio 1 to 2 over 4 beats, with note speed 3, two beats in give 3 * (1 + 1 * 0.5) =
    // 4.5. The minimum keeps the ratio at its target after the end.
    p.clock.scroll_speed = p.clock.note_speed *
                           (p.effects.previous_speed_ratio + (p.effects.speed_ratio - p.effects.previous_speed_ratio) *
                                                                 std::min(b / p.effects.speed_change_length, 1.0));
  }
}

void apply_stops(PlayState& p) {
  if (p.chart.lists.stops.absent()) return;
  hold_clock(p, p.chart.lists.stops, p.effects.stop_index, p.effects.stop_elapsed, p.effects.has_next_stop,
             p.effects.next_stop_row);
}

// A delay on the row of a stop follows it: while the stop holds, the clock stands on that row and
// the delay counts 0.
void apply_delays(PlayState& p) {
  if (p.chart.lists.delays.absent()) return;
  hold_clock(p, p.chart.lists.delays, p.effects.delay_index, p.effects.delay_elapsed, p.effects.has_next_delay,
             p.effects.next_delay_row);
}

void apply_warps(PlayState& p) {
  if (p.chart.lists.warps.absent()) return;
  const auto& warps = p.chart.lists.warps.rows;
  const auto& bpms = p.chart.lists.bpms.rows;
  // A warp that starts where a stop or a delay holds the clock waits for it to end.
  while (p.effects.warp_index < warps.size() && p.clock.position >= warps[p.effects.warp_index].pos &&
         !(p.effects.has_next_stop && p.clock.position == p.effects.next_stop_row) &&
         !(p.effects.has_next_delay && p.clock.position == p.effects.next_delay_row)) {
    // The target is measured from the warp's own row, so the overshoot is dropped. Landing on the
    // start of another warp takes that one in the same frame.
    p.clock.position =
        std::round(warps[p.effects.warp_index].pos + chart::positions_per_beat * warps[p.effects.warp_index].value);
    // Tempo changes inside the warp, and one on its landing row, take effect without re-timing.
    // Left for the next frame, apply_tempo_changes would treat the jumped rows as overshoot and
    // scale them.
    while (p.effects.tempo_index + 1 < bpms.size() && bpms[p.effects.tempo_index + 1].pos <= p.clock.position) {
      p.clock.bpm = bpms[p.effects.tempo_index + 1].value;
      ++p.effects.tempo_index;
    }
    ++p.effects.warp_index;
  }
}

// The order matters: speeds and holds compute with the tempo just set, and warps read the hold
// state that stops and delays leave.
void run_timing_effects(PlayState& p) {
  apply_tempo_changes(p);
  apply_speed_changes(p);
  apply_stops(p);
  apply_delays(p);
  apply_warps(p);
}

// The sign of the span picks the direction. From scroll 400 at row 1000 with speed 0.5, row 1100
// gives 450 for a positive span and 350 for a negative one; a span of 0 stands still.
void update_scroll_position(PlayState& p) {
  if (p.clock.block_scroll_span == 0) {
    p.clock.scroll_position = p.clock.block_scroll_start;
  } else if (p.clock.block_scroll_span < 0) {
    p.clock.scroll_position =
        p.clock.block_scroll_start - (p.clock.position - p.clock.block_start_row) * p.clock.block_scroll_speed;
  } else {
    p.clock.scroll_position =
        p.clock.block_scroll_start + (p.clock.position - p.clock.block_start_row) * p.clock.block_scroll_speed;
  }
}

}  // namespace play

/*
 * Moves the row clock through a chart's tempo, speed, stop, delay and warp lists, frame by frame.
 * The clock first advances at the tempo it already has; the effects then correct that position,
 * mostly by working on how far it overshot an entry. TimingEffects carries what must last between
 * frames: an index into each list and the amount already spent in a hold or an easing. That state
 * must come from a reset or a placement before the first frame.
 */
#include "rules/timing_effects.hpp"

#include <algorithm>
#include <cmath>

#include "rules/judgement.hpp"

namespace rules {
namespace {

// A stop and a delay share their arithmetic: the clock stays on the entry's position while
// its unheld advance adds up to the entry's length at the tempo in force, then goes on with
// the exact excess.
void hold_clock(Clock& clock, const chart::TimingList& list, std::size_t& index, double& time_count, bool& has_next,
                double& next_time) {
  const auto& rows = list.rows;
  while (index < rows.size() && clock.position + time_count >= rows[index].pos) {
    const double P = rows[index].pos;
    // The length in seconds becomes rows: 3.2 * bpm is bpm / 60 beats a second times 192 positions
    // a beat. Half a second at 120 BPM is 192 rows, so frames that advance 6.4 rows are absorbed
    // until 192 have added up.
    const double L = rows[index].value * 3.2 * clock.bpm;
    if (clock.position + time_count <= P + L) {
      time_count += clock.position - P;
      clock.position = P;
      break;
    }
    // What is left over after the hold moves the clock on, and the loop tests it against the next
    // entry, so two holds close together can both act in one frame.
    clock.position = P + (clock.position + time_count - P - L);
    time_count = 0;
    ++index;
  }
  has_next = index < rows.size();
  next_time = has_next ? rows[index].pos : 0;
}

// The flags tell a real entry at row 0 from no entry, since the row reads 0 in both cases. Call
// this after any change of the stop or delay index, because apply_warps relies on these fields.
void refresh_next(TimingEffects& effects, const chart::TimingLists& lists) {
  const auto& stops = lists.stops.rows;
  const auto& delays = lists.delays.rows;
  effects.has_next_stop = effects.stop_index < stops.size();
  effects.next_stop_row = effects.has_next_stop ? stops[effects.stop_index].pos : 0;
  effects.has_next_delay = effects.delay_index < delays.size();
  effects.next_delay_row = effects.has_next_delay ? delays[effects.delay_index].pos : 0;
}

}  // namespace

void reset_timing_effects(TimingEffects& effects, const chart::TimingLists& lists) {
  effects.tempo_index = effects.speed_index = effects.stop_index = effects.delay_index = effects.warp_index =
      0;
  effects.previous_speed_ratio = effects.speed_ratio = first_speed_ratio(lists);
  // Any length but 0 keeps apply_speed_changes from taking its immediate branch; with
  // speed_changed false it then leaves the scroll speed alone until a change is crossed.
  effects.speed_change_length = 4;
  effects.speed_change_unit = 0;
  effects.speed_change_row = 0;
  effects.speed_change_elapsed = effects.stop_elapsed = effects.delay_elapsed = 0;
  effects.speed_changed = false;
  refresh_next(effects, lists);
}

double first_speed_ratio(const chart::TimingLists& lists) {
  const auto& speeds = lists.speeds.rows;
  return speeds.empty() ? 1.0 : speeds.front().value;
}

void advance_clock(Clock& clock, double delta, Judging judging) {
  clock.frame_seconds = delta;
  // At 120 BPM a frame of 1/60 second is 6.4 rows. The tempo is the one in force at the last
  // frame's end; apply_tempo_changes corrects the part beyond a change.
  clock.rows_this_frame = 3.2 * clock.bpm * clock.frame_seconds;
  clock.position += clock.rows_this_frame;
  set_judgement_windows(clock, judging);
}

// Entry 0 is in force from the start, so only later entries are crossed. Going from 100 to 200 BPM
// with the clock 10 rows past the change, t is 0.1 and the clock ends 20 rows past it. The loop
// repeats the correction for each change the frame crossed.
void apply_tempo_changes(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists) {
  const auto& rows = lists.bpms.rows;
  while (effects.tempo_index + 1 < rows.size() && clock.position >= rows[effects.tempo_index + 1].pos) {
    const chart::TimingRow& next = rows[effects.tempo_index + 1];
    // The overshoot past the change is re-timed at the new tempo, so no time is lost.
    const double t = (clock.position - next.pos) / clock.bpm;
    clock.bpm = next.value;
    clock.position = next.pos + t * clock.bpm;
    ++effects.tempo_index;
  }
}

void apply_speed_changes(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists) {
  if (lists.speeds.absent()) return;
  const auto& rows = lists.speeds.rows;
  while (effects.speed_index + 1 < rows.size() && clock.position >= rows[effects.speed_index + 1].pos) {
    const chart::TimingRow& next = rows[effects.speed_index + 1];
    // The easing starts from the earlier entry's full ratio, even if that entry's own easing had
    // not finished.
    effects.previous_speed_ratio = rows[effects.speed_index].value;
    effects.speed_ratio = next.value;
    effects.speed_change_unit = next.unit;
    if (next.unit == 1) {
      // Unit 1 gives the length in seconds, turned into beats at the tempo of this moment: 0.5 at
      // 120 BPM is 1 beat.
      effects.speed_change_length = clock.bpm / 60 * next.length;
      effects.speed_change_elapsed = clock.position - next.pos;
    } else {
      effects.speed_change_length = next.length;
    }
    effects.speed_change_row = next.pos;
    ++effects.speed_index;
    effects.speed_changed = true;
  }
  // A zero length switches at once, which also keeps it out of the division below.
  if (effects.speed_change_length == 0) {
    clock.scroll_speed = effects.speed_ratio * clock.note_speed;
  } else if (effects.speed_changed) {
    double b = 0;
    if (effects.speed_change_unit == 1) {
      // This count grows by each frame's advance, so the easing runs on while a stop holds the
      // clock. The other branch measures from the clock's position and waits with it.
      b = effects.speed_change_elapsed / chart::positions_per_beat;
      effects.speed_change_elapsed += clock.rows_this_frame;
    } else {
      b = (clock.position - effects.speed_change_row) / chart::positions_per_beat;
    }
    // From ratio 1 to 2 over 4 beats, 2 beats in gives 1.5 times the note speed. The cap at 1
    // holds the new ratio once the easing is over.
    clock.scroll_speed = clock.note_speed *
                           (effects.previous_speed_ratio + (effects.speed_ratio - effects.previous_speed_ratio) *
                                                                 std::min(b / effects.speed_change_length, 1.0));
  }
}

void apply_stops(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists) {
  if (lists.stops.absent()) return;
  hold_clock(clock, lists.stops, effects.stop_index, effects.stop_elapsed, effects.has_next_stop,
             effects.next_stop_row);
}

// With a stop on the same row, the delay counts nothing while the stop holds the clock there. It
// starts with the stop's excess, so the two run one after the other.
void apply_delays(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists) {
  if (lists.delays.absent()) return;
  hold_clock(clock, lists.delays, effects.delay_index, effects.delay_elapsed, effects.has_next_delay,
             effects.next_delay_row);
}

// The exact comparisons with the next stop and delay rows work because hold_clock puts a held
// clock on the entry's own position. Once the hold ends, the next row moves on and the warp may
// act.
void apply_warps(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists) {
  if (lists.warps.absent()) return;
  const auto& warps = lists.warps.rows;
  const auto& bpms = lists.bpms.rows;
  // A warp that starts where a stop or a delay holds the clock waits for it to end.
  while (effects.warp_index < warps.size() && clock.position >= warps[effects.warp_index].pos &&
         !(effects.has_next_stop && clock.position == effects.next_stop_row) &&
         !(effects.has_next_delay && clock.position == effects.next_delay_row)) {
    // The clock lands on the warp's end however far it had overshot the start: a warp of 2 beats
    // at 384 leads to 768.
    clock.position =
        std::round(warps[effects.warp_index].pos + chart::positions_per_beat * warps[effects.warp_index].value);
    // Tempo changes inside the warp only set the tempo. Left to apply_tempo_changes, they would
    // re-time the jumped rows as if they had been played.
    while (effects.tempo_index + 1 < bpms.size() && bpms[effects.tempo_index + 1].pos <= clock.position) {
      clock.bpm = bpms[effects.tempo_index + 1].value;
      ++effects.tempo_index;
    }
    ++effects.warp_index;
  }
}

void place_timing_effects(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists, double position) {
  reset_timing_effects(effects, lists);
  clock.position = position;
  // Gives the last entry at or before the position, and 0 also for an empty list or a position
  // before the first entry.
  const auto crossed = [&](const std::vector<chart::TimingRow>& rows) {
    std::size_t index = 0;
    while (index + 1 < rows.size() && rows[index + 1].pos <= position) ++index;
    return index;
  };
  // The strict comparison leaves an entry exactly on the position pending.
  const auto still_to_come = [&](const std::vector<chart::TimingRow>& rows) {
    std::size_t index = 0;
    while (index < rows.size() && rows[index].pos < position) ++index;
    return index;
  };
  const auto& bpms = lists.bpms.rows;
  effects.tempo_index = crossed(bpms);
  // The tempo must be set before the speed change below, whose length in seconds is converted with
  // it.
  clock.bpm = bpms.empty() ? 0 : bpms[effects.tempo_index].value;
  const auto& speeds = lists.speeds.rows;
  effects.speed_index = crossed(speeds);
  if (effects.speed_index > 0) {
    // The last speed change before the position, eased as far as the clock has come.
    const chart::TimingRow& change = speeds[effects.speed_index];
    effects.previous_speed_ratio = speeds[effects.speed_index - 1].value;
    effects.speed_ratio = change.value;
    effects.speed_change_unit = change.unit;
    effects.speed_change_length = change.unit == 1 ? clock.bpm / 60 * change.length : change.length;
    effects.speed_change_row = change.pos;
    effects.speed_change_elapsed = position - change.pos;
    effects.speed_changed = true;
  }
  effects.stop_index = still_to_come(lists.stops.rows);
  effects.delay_index = still_to_come(lists.delays.rows);
  // A warp the position lies in still jumps it to the warp's end.
  const auto& warps = lists.warps.rows;
  while (effects.warp_index < warps.size() &&
         warps[effects.warp_index].pos + chart::positions_per_beat * warps[effects.warp_index].value <= position)
    ++effects.warp_index;
  refresh_next(effects, lists);
  // Needed as a base value, because apply_speed_changes writes no scroll speed when no change has
  // been crossed.
  clock.scroll_speed = clock.note_speed * effects.speed_ratio;
  apply_speed_changes(clock, effects, lists);
}

void run_timing_effects(Clock& clock, TimingEffects& effects, const chart::TimingLists& lists) {
  // Tempo goes first because speed lengths and holds are converted at the tempo in force, and
  // warps go last because they check whether a hold is still pending.
  apply_tempo_changes(clock, effects, lists);
  apply_speed_changes(clock, effects, lists);
  apply_stops(clock, effects, lists);
  apply_delays(clock, effects, lists);
  apply_warps(clock, effects, lists);
}

double chart_seconds(const chart::TimingLists& lists, double from, double to) {
  if (to < from) return -chart_seconds(lists, to, from);
  // The rows of [lo, hi) that no warp jumps over.
  const auto unwarped = [&](double lo, double hi) {
    double rows = hi - lo;
    // Each warp is subtracted on its own, so warps that overlap each other would be deducted
    // twice.
    for (const chart::TimingRow& warp : lists.warps.rows) {
      const double overlap = std::min(hi, warp.pos + chart::positions_per_beat * warp.value) - std::max(lo, warp.pos);
      if (overlap > 0) rows -= overlap;
    }
    return rows;
  };
  double seconds = 0;
  const auto& bpms = lists.bpms.rows;
  for (std::size_t i = 0; i < bpms.size(); ++i) {
    // The first tempo also covers rows before its own entry, and the last one runs to the end. At
    // 120 BPM, 384 rows take 1 second, or 0.5 with a one-beat warp among them.
    const double lo = i == 0 ? from : std::max(from, bpms[i].pos);
    const double hi = i + 1 < bpms.size() ? std::min(to, bpms[i + 1].pos) : to;
    if (hi > lo && bpms[i].value > 0) seconds += unwarped(lo, hi) / (3.2 * bpms[i].value);
  }
  for (const chart::TimingList* held : {&lists.stops, &lists.delays}) {
    for (const chart::TimingRow& row : held->rows) {
      // Both bounds are exclusive, so a hold on the shared row of two adjoining stretches is in
      // neither one's time.
      if (from < row.pos && row.pos < to) seconds += row.value;
    }
  }
  return seconds;
}

// The span's sign picks the direction: from 1000 at speed 0.5, 100 rows into the block give 950
// for a negative span and 1050 for a positive one.
void update_scroll_position(Clock& clock) {
  if (clock.block_scroll_span == 0) {
    clock.scroll_position = clock.block_scroll_start;
  } else if (clock.block_scroll_span < 0) {
    clock.scroll_position =
        clock.block_scroll_start - (clock.position - clock.block_start_row) * clock.block_scroll_speed;
  } else {
    clock.scroll_position =
        clock.block_scroll_start + (clock.position - clock.block_start_row) * clock.block_scroll_speed;
  }
}

}  // namespace rules

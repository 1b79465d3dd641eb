#include "play/timing_effects.hpp"

#include <algorithm>
#include <cmath>

namespace play {
namespace {

const std::vector<chart::TimingRow>& rows_of(const chart::TimingList& list) { return list.rows; }

// A stop and a delay share their arithmetic: the clock stays on the entry's position while
// its unheld advance adds up to the entry's length at the tempo in force, then goes on with
// the exact excess.
void hold_clock(PlayState& p, const chart::TimingList& list, std::size_t& index, double& time_count,
                bool& has_next, double& next_time) {
  const auto& rows = rows_of(list);
  while (index < rows.size() && p.current_row + time_count >= rows[index].pos) {
    const double P = rows[index].pos;
    const double L = rows[index].value * 3.2 * p.BPM;
    if (p.current_row + time_count <= P + L) {
      time_count += p.current_row - P;
      p.current_row = P;
      break;
    }
    p.current_row = P + (p.current_row + time_count - P - L);
    time_count = 0;
    ++index;
  }
  has_next = index < rows.size();
  next_time = has_next ? rows[index].pos : 0;
}

void refresh_next(PlayState& p) {
  const auto& stops = p.lists.a_stops.rows;
  const auto& delays = p.lists.a_delays.rows;
  const auto& bpms = p.lists.a_bpms.rows;
  p.has_next_stop = p.index_stop < stops.size();
  p.next_time_stop = p.has_next_stop ? stops[p.index_stop].pos : 0;
  p.has_next_delay = p.index_delay < delays.size();
  p.next_time_delay = p.has_next_delay ? delays[p.index_delay].pos : 0;
  p.next_time_bpm = p.index_bpm + 1 < bpms.size() ? bpms[p.index_bpm + 1].pos : 0;
}

}  // namespace

void reset_timing_effects(PlayState& p) {
  p.index_bpm = p.index_speed = p.index_stop = p.index_delay = p.index_warp = 0;
  p.prev_spd = p.spd = first_speed_ratio(p);
  p.time_lerp = 4;
  p.type_time = 0;
  p.prev_time_speed = 0;
  p.time_count_speed = p.time_count_stop = p.time_count_delay = 0;
  p.speed_changed = false;
  refresh_next(p);
}

double first_speed_ratio(const PlayState& p) {
  const auto& speeds = p.lists.a_speeds.rows;
  return speeds.empty() ? 1.0 : speeds.front().value;
}

void advance_clock(PlayState& p, double delta, game::Judging judging) {
  p.delta = delta;
  p.vsp = 3.2 * p.BPM * p.delta;
  p.current_row += p.vsp;
  const double k = judging == game::Judging::hard ? 2 : 5;
  for (int i = 1; i <= 5; ++i) p.rango[i] = p.vsp * i * k;
}

void apply_tempo_changes(PlayState& p) {
  const auto& rows = p.lists.a_bpms.rows;
  while (p.index_bpm + 1 < rows.size() && p.current_row >= rows[p.index_bpm + 1].pos) {
    const chart::TimingRow& next = rows[p.index_bpm + 1];
    // The overshoot past the change is re-timed at the new tempo, so no time is lost.
    const double t = (p.current_row - next.pos) / p.BPM;
    p.BPM = next.value;
    p.current_row = next.pos + t * p.BPM;
    ++p.index_bpm;
  }
  p.next_time_bpm = p.index_bpm + 1 < rows.size() ? rows[p.index_bpm + 1].pos : 0;
}

void apply_speed_changes(PlayState& p) {
  if (p.lists.a_speeds.absent()) return;
  const auto& rows = p.lists.a_speeds.rows;
  while (p.index_speed + 1 < rows.size() && p.current_row >= rows[p.index_speed + 1].pos) {
    const chart::TimingRow& next = rows[p.index_speed + 1];
    p.prev_spd = rows[p.index_speed].value;
    p.spd = next.value;
    p.type_time = next.unit;
    if (next.unit == 1) {
      p.time_lerp = p.BPM / 60 * next.length;
      p.time_count_speed = p.current_row - next.pos;
    } else {
      p.time_lerp = next.length;
    }
    p.prev_time_speed = next.pos;
    ++p.index_speed;
    p.speed_changed = true;
  }
  if (p.time_lerp == 0) {
    p.ssc_spd = p.spd * p.user_spd;
  } else if (p.speed_changed) {
    double b = 0;
    if (p.type_time == 1) {
      b = p.time_count_speed / 192;
      p.time_count_speed += p.vsp;
    } else {
      b = (p.current_row - p.prev_time_speed) / 192;
    }
    p.ssc_spd = p.user_spd * (p.prev_spd + (p.spd - p.prev_spd) * std::min(b / p.time_lerp, 1.0));
  }
}

void apply_stops(PlayState& p) {
  if (p.lists.a_stops.absent()) return;
  hold_clock(p, p.lists.a_stops, p.index_stop, p.time_count_stop, p.has_next_stop, p.next_time_stop);
}

void apply_delays(PlayState& p) {
  if (p.lists.a_delays.absent()) return;
  hold_clock(p, p.lists.a_delays, p.index_delay, p.time_count_delay, p.has_next_delay, p.next_time_delay);
}

void apply_warps(PlayState& p) {
  if (p.lists.a_warps.absent()) return;
  const auto& warps = p.lists.a_warps.rows;
  const auto& bpms = p.lists.a_bpms.rows;
  // A warp that starts where a stop or a delay holds the clock waits for it to end.
  while (p.index_warp < warps.size() && p.current_row >= warps[p.index_warp].pos &&
         !(p.has_next_stop && p.current_row == p.next_time_stop) &&
         !(p.has_next_delay && p.current_row == p.next_time_delay)) {
    p.current_row = std::round(warps[p.index_warp].pos + 192 * warps[p.index_warp].value);
    while (p.index_bpm + 1 < bpms.size() && bpms[p.index_bpm + 1].pos <= p.current_row) {
      p.BPM = bpms[p.index_bpm + 1].value;
      ++p.index_bpm;
    }
    ++p.index_warp;
  }
}

void run_timing_effects(PlayState& p) {
  apply_tempo_changes(p);
  apply_speed_changes(p);
  apply_stops(p);
  apply_delays(p);
  apply_warps(p);
}

void update_scroll_position(PlayState& p) {
  if (p.distancia == 0) {
    p.cr_scroll = p.scr_ini;
  } else if (p.distancia < 0) {
    p.cr_scroll = p.scr_ini - (p.current_row - p.pos_ini_block) * p.spd_scroll;
  } else {
    p.cr_scroll = p.scr_ini + (p.current_row - p.pos_ini_block) * p.spd_scroll;
  }
}

}  // namespace play

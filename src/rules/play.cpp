#include "rules/play.hpp"

#include <algorithm>
#include <cmath>

#include "chart/note_letters.hpp"
#include "rules/grade.hpp"
#include "rules/timing_effects.hpp"

namespace rules {
namespace {

using chart::is_one_of;
namespace letters = chart::letters;

constexpr int failure_frames = 120;  // two seconds below a life of 1 fail the stage

}  // namespace

double note_speed_for_option(double speed_option) { return 0.703125 * (1 + 0.25 * (speed_option + 1)); }

Play::Play(Track track, chart::TimingLists lists, Options options)
    : track_(std::move(track)), lists_(std::move(lists)), options_(options) {
  clock_.bpm = lists_.bpms.rows.empty() ? 0 : lists_.bpms.rows.front().value;
  clock_.note_speed = options_.note_speed;
  clock_.scroll_speed = clock_.note_speed * first_speed_ratio(lists_);
  reset_timing_effects(effects_, lists_);
  last_row_ = last_row_position(track_);
}

bool Play::ended() const { return finished_ || counters_.stage_failed; }

bool Play::chart_done() const {
  return clock_.position > last_row_ + clock_.windows[5] + chart::positions_per_beat;
}

Result Play::result() const {
  Result r;
  r.counters = counters_;
  r.grade = grade_of(Counts{counters_.perfect, counters_.great, counters_.good, counters_.bad, counters_.miss});
  r.final_score = options_.judging == Judging::hard ? counters_.score * 2 : counters_.score;
  return r;
}

bool Play::row_waits_for_delay(const Block& block, std::size_t row) const {
  return effects_.has_next_delay && block.row_position(row) >= effects_.next_delay_row;
}

void Play::begin_frame(double seconds) {
  ++frames_;
  report_ = FrameReport{};
  clock_.judged_this_frame = false;
  if (ended()) return;
  frame_start_clock_ = clock_;
  frame_start_effects_ = effects_;
  advance_clock(clock_, seconds, options_.judging);
}

const FrameReport& Play::end_frame(std::span<const PanelEvent> events) {
  if (finished_) return report_;
  read_panel_events(events);
  run_timers();
  run_step();
  // Blocks judge and holds follow their lanes in track order: a hold's grace, given at a
  // release, counts for the blocks after it in the same frame.
  for (const TrackEntry& entry : track_.order) {
    if (entry.is_hold) {
      Hold& hold = track_.holds[entry.index];
      if (hold.active && !hold.gone) run_hold(hold);
    } else if (track_.blocks[entry.index].active && !ended()) {
      judge_rows(entry.index);
    }
  }
  if (!ended()) wake_entries_near_track();
  run_timing_effects(clock_, effects_, lists_);
  return report_;
}

namespace {

// Where the clock stands `advance` seconds on from `clock`, through the tempo changes,
// stops, delays and warps it crosses.
double position_after(Clock clock, TimingEffects effects, const chart::TimingLists& lists, double advance) {
  clock.position += 3.2 * clock.bpm * advance;
  apply_tempo_changes(clock, effects, lists);
  apply_stops(clock, effects, lists);
  apply_delays(clock, effects, lists);
  apply_warps(clock, effects, lists);
  return clock.position;
}

}  // namespace

double Play::rows_beyond(double seconds, double& still_seconds) const {
  const double from = position_after(clock_, effects_, lists_, 0);
  const double to = position_after(clock_, effects_, lists_, seconds);
  still_seconds = std::clamp(seconds - chart_seconds(lists_, from, to), 0.0, seconds);
  return to - from;
}

double Play::rows_before(double seconds, double& still_seconds) const {
  // Where the clock truly stood then: the frame's start taken on through the timing it
  // crossed until the step. The judging position has not been corrected for that timing
  // yet (the timing effects run at the end of the frame), so in a frame that crosses a
  // tempo change or a warp the step lands where the clock really was, not where the frame
  // judges.
  const double length = clock_.frame_seconds;
  const double into = std::clamp(length - seconds, 0.0, length);
  const double start = position_after(frame_start_clock_, frame_start_effects_, lists_, 0);
  const double then = position_after(frame_start_clock_, frame_start_effects_, lists_, into);
  still_seconds = std::clamp(into - chart_seconds(lists_, start, then), 0.0, into);
  return then - clock_.position;
}

void Play::read_panel_events(std::span<const PanelEvent> events) {
  lanes_.pressed.fill(false);
  lanes_.released.fill(false);
  press_shift_.fill(0);
  release_shift_.fill(0);
  press_still_ms_.fill(0);
  for (const PanelEvent& e : events) {
    if (e.panel < 1 || e.panel > options_.panels) continue;
    const double seconds = static_cast<double>(e.offset_micros) / 1e6;
    const bool first_press = e.down && !lanes_.pressed[e.panel];
    if ((first_press || !e.down) && seconds != 0) {
      double still = 0;
      const double shift = seconds > 0 ? rows_beyond(seconds, still) : rows_before(-seconds, still);
      if (e.down) {
        press_shift_[e.panel] = shift;
        press_still_ms_[e.panel] = still * 1000;
      } else {
        release_shift_[e.panel] = shift;
      }
    }
    (e.down ? lanes_.pressed : lanes_.released)[e.panel] = true;
    lane_down_[e.panel] = e.down;
  }
  lanes_.held = lane_down_;
}

void Play::run_timers() {
  for (const TrackEntry& entry : track_.order) {
    if (!entry.is_hold) continue;
    Hold& hold = track_.holds[entry.index];
    if (!hold.active || hold.gone || hold.grace_frames_left < 0) continue;
    if (--hold.grace_frames_left == 0) {
      hold.grace_frames_left = -1;
      lanes_.held_by_grace[hold.panel + 1] = false;
    }
  }
  if (failure_frames_left_ >= 0 && --failure_frames_left_ == 0) {
    failure_frames_left_ = -1;
    if (counters_.life < 1) {
      counters_.stage_failed = true;
      report_.failed = true;
    }
  }
}

void Play::start_at(double position) {
  place_timing_effects(clock_, effects_, lists_, position);
  take_over_scroll();
  // Before the chart's first row (a lead-in before its start) the first block scrolls the
  // track already, so that its notes rise from below instead of waiting at its start.
  if (!track_.blocks.empty() && position < track_.blocks.front().start_position)
    scroll_with(track_.blocks.front());
  update_scroll_position(clock_);
  frame_start_clock_ = clock_;
  frame_start_effects_ = effects_;
  wake_entries_near_track();
}

void Play::run_step() {
  take_over_scroll();
  // The life fills up to half at the start, and stays within 0 and 100 between frames.
  Counters& c = counters_;
  if (!life_filled_) {
    c.life += 1;
    if (c.life >= 50) {
      c.life = 50;
      life_filled_ = true;
    }
  }
  c.life = std::clamp(c.life, 0.0, 100.0);
  c.max_combo = std::max(c.max_combo, c.combo);
  if (c.life < 1 && options_.break_stage && !c.stage_failed && failure_frames_left_ < 0)
    failure_frames_left_ = failure_frames;
  update_scroll_position(clock_);
}

void Play::take_over_scroll() {
  // The block the clock has reached takes over the scroll.
  for (Block& block : track_.blocks) {
    if (!block.active) continue;
    if (block.start_position < clock_.block_start_row) block.took_over_scroll = true;
    if (!block.took_over_scroll && block.start_position <= clock_.position) scroll_with(block);
  }
}

void Play::scroll_with(Block& block) {
  clock_.block_scroll_speed = std::abs(block.scroll_factor);
  clock_.block_start_row = block.start_position;
  clock_.block_scroll_span = block.scroll_end - block.scroll_start;
  clock_.block_scroll_start = block.scroll_start;
  block.took_over_scroll = true;
  update_scroll_position(clock_);
}

void Play::record(NoteEvent::Kind kind, int judgement, std::size_t lane_index, std::size_t block, std::size_t row,
                  double error_ms) {
  report_.notes.push_back(NoteEvent{kind, judgement, static_cast<int>(lane_index) + 1, block, row, error_ms});
}

void Play::judge_rows(std::size_t block_index) {
  Block& block = track_.blocks[block_index];
  const double reach = *std::max_element(press_shift_.begin(), press_shift_.end());
  std::size_t first = 0, last = 0;
  block.judged_rows(clock_, options_.screen_height, first, last, reach);
  const double r2 = clock_.windows[2], r4 = clock_.windows[4], r5 = clock_.windows[5];
  for (std::size_t row = first; row < last; ++row) {
    if (row_waits_for_delay(block, row)) continue;
    std::string& notes = block.rows[row];
    if (row_is_marked(notes)) continue;
    const double distance = block.row_distance(static_cast<double>(row), clock_);
    const double y = std::round(distance);
    const bool in_reach = -r4 <= y && y <= r4;
    const std::size_t cells = row_cells(notes, options_.panels);
    bool pressed = false;
    for (std::size_t i = 0; i < cells; ++i) {
      const int lane = static_cast<int>(i) + 1;
      const char cell = notes[i];
      // The press is judged where the clock stood when it came.
      const double press_y = std::round(distance - press_shift_[lane]);
      // Early minus, late plus: from the note's time to the press's.
      const auto press_error_ms = [&] {
        const double press_position = clock_.position + press_shift_[lane];
        return press_still_ms_[lane] - 1000 * chart_seconds(lists_, press_position, block.row_position(row));
      };
      if (lanes_.pressed[lane] && -r4 <= press_y && press_y <= r4 &&
          ((cell == '1' && !clock_.judged_this_frame) || is_one_of(cell, letters::pressed))) {
        const double error_ms = press_error_ms();
        notes[i] = '0';
        if (is_one_of(cell, letters::mines)) {
          counters_.life -= 30;
          record(NoteEvent::Kind::mine, 0, i, block_index, row, error_ms);
        }
        if (std::abs(press_y) <= r2) report_.flashed[i] = true;
        if (row_complete(notes, options_.panels)) {
          const int m = judgement_at(clock_, press_y);
          if (is_one_of(cell, letters::taps) && apply_judgement(counters_, clock_, m))
            record(NoteEvent::Kind::tap, m, i, block_index, row, error_ms);
          if (m == judge_good || m == judge_bad) notes[i] = 'F';
        }
        pressed = true;
      } else if (in_reach && is_one_of(cell, letters::held) &&
                 // a lane pressed in this frame is held from its press on
                 (lanes_.pressed[lane] ? press_y : y) <= clock_.rows_this_frame &&
                 (lanes_.held[lane] || lanes_.held_by_grace[lane] ||
                  // let go within the frame: held until the clock came this far
                  (lanes_.released[lane] && release_shift_[lane] != 0 && distance <= release_shift_[lane]))) {
        notes[i] = '0';
        report_.flashed[i] = true;
        // A hold's head taken by this frame's press is timed like a tap.
        const double error_ms = lanes_.pressed[lane] && is_one_of(cell, letters::hold_heads) ? press_error_ms() : 0;
        if (row_complete(notes, options_.panels) && apply_judgement(counters_, clock_, judge_perfect))
          record(NoteEvent::Kind::held, judge_perfect, i, block_index, row, error_ms);
      } else if (!in_reach && y < -r5) {
        if (is_one_of(cell, letters::missed) || (cell == '-' && !row_is_marked(notes))) {
          notes.push_back('*');
          if (apply_judgement(counters_, clock_, judge_miss))
            record(NoteEvent::Kind::miss, judge_miss, i, block_index, row, 0);
        }
      }
    }
    // A press takes the notes of one row only. Holding goes on to the next rows: a hold
    // whose rows lie closer than one frame's advance would otherwise lose rows while held.
    if (pressed) break;
  }
}

void Play::run_hold(Hold& hold) {
  if (hold.fake || hold.tail_position < clock_.position - clock_.windows[4]) return;
  const int lane = hold.panel + 1;
  if (lanes_.released[lane]) {
    lanes_.held_by_grace[lane] = true;
    if (hold.grace_frames_left < 0) hold.grace_frames_left = hold_grace_frames;
  }
  if (lanes_.held[lane] || lanes_.held_by_grace[lane]) {
    if (lanes_.held[lane]) lanes_.held_by_grace[lane] = false;
    // The head stays pinned on the receptor while the lane is held.
    if (hold.head_position <= clock_.position) {
      hold.scroll_start = clock_.scroll_position;
      hold.head_position = clock_.position;
    }
    if (hold.tail_position <= clock_.position) {
      hold.gone = true;
      lanes_.held_by_grace[lane] = false;
    }
  }
}

void Play::wake_entries_near_track() {
  const double spd = clock_.scroll_speed;
  const bool frozen = std::abs(spd) < 1e-9;
  // The scroll positions drawn 33 pixels beyond the bottom and the top edge; with a
  // negative speed the two swap sides.
  double a = 0, b = 0;
  if (!frozen) {
    const int height = options_.screen_height;
    a = std::floor(clock_.scroll_position + (height - 47) / spd);
    b = std::ceil(clock_.scroll_position - 113 / spd);
    if (spd < 0) {
      a = std::floor(clock_.scroll_position - 113 / spd);
      b = std::ceil(clock_.scroll_position + (height - 47) / spd);
    }
  }
  const auto wake = [&](bool& active, double scroll_start, double scroll_end) {
    active = true;
    if (frozen) return;
    const double lo = std::min(scroll_start, scroll_end);
    const double hi = std::max(scroll_start, scroll_end);
    if (lo > a || hi < b) active = false;
  };
  for (const TrackEntry& entry : track_.order) {
    if (entry.is_hold) {
      Hold& hold = track_.holds[entry.index];
      if (!hold.gone) wake(hold.active, hold.scroll_start, hold.scroll_end);
    } else {
      Block& block = track_.blocks[entry.index];
      wake(block.active, block.scroll_start, block.scroll_end);
    }
  }
}

}  // namespace rules

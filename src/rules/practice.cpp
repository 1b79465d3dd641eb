/*
 * Measures how dense a chart's measures are, picks the densest stretches and plays one section in
 * a loop. The section is cut from a copy of the whole track, and a pass is a fresh Play of that
 * cut, assigned into the caller's Play. end_frame gathers the press errors and, once the clock is
 * past the pass's end, stores the counts and goes back to the lead-in. start must come first,
 * since later passes reuse the track and bounds it sets.
 */
#include "rules/practice.hpp"

#include <algorithm>
#include <cmath>

#include "chart/note_letters.hpp"
#include "chart/scroll_alignment.hpp"
#include "rules/timing_effects.hpp"

namespace rules {
namespace {

using chart::is_one_of;
namespace letters = chart::letters;

// The measure the last row falls in, counted from 1: a last row two and a half measures in gives
// floor(2.5) + 1 = 3.
int measures_of(const Track& track) {
  return std::max(1, static_cast<int>(std::floor(last_row_position(track) / chart::positions_per_measure)) + 1);
}

// A '*' cell stays as it is, and a cell past the end of the row's text is passed over.
void empty_cell(Block& block, std::size_t row, std::size_t cell) {
  std::string& notes = block.rows[row];
  if (cell < notes.size() && notes[cell] != '*') notes[cell] = '0';
}

}  // namespace

MeasureLoad measure_load(const Track& track, const chart::TimingLists& lists, int panels) {
  const int measures = measures_of(track);
  MeasureLoad load;
  load.notes.assign(static_cast<std::size_t>(measures), 0);
  load.seconds.resize(static_cast<std::size_t>(measures));
  for (int m = 0; m < measures; ++m)
    load.seconds[static_cast<std::size_t>(m)] = chart_seconds(lists, measure_start(m + 1), measure_start(m + 2));
  for (const Block& block : track.blocks) {
    for (std::size_t row = 0; row < block.rows.size(); ++row) {
      const std::string& notes = block.rows[row];
      if (row_is_marked(notes)) continue;
      // The small addition keeps a row that rounding left a hair before a measure line in the
      // measure that begins there.
      const auto measure = static_cast<std::size_t>(
          std::floor((block.row_position(row) + chart::same_position) / chart::positions_per_measure));
      if (measure >= load.notes.size()) continue;
      const std::size_t cells = row_cells(notes, panels);
      for (std::size_t i = 0; i < cells; ++i) {
        if (is_one_of(notes[i], letters::taps) || is_one_of(notes[i], letters::hold_heads)) ++load.notes[measure];
      }
    }
  }
  return load;
}

// Slides a window of `length` measures along the load. With 4, 8, 8 and 2 notes in measures of 2
// seconds and a length of 2, the windows give 3, 4 and 2.5 notes per second; measures 2 to 3 are
// taken and both others overlap them, so fewer than `count` can come back.
std::vector<Section> hardest_sections(const MeasureLoad& load, int length, int count) {
  const int measures = static_cast<int>(load.notes.size());
  length = std::clamp(length, 1, std::max(1, measures));
  struct Candidate {
    int first;
    double per_second;
  };
  std::vector<Candidate> candidates;
  for (int first = 0; first + length <= measures; ++first) {
    int notes = 0;
    double seconds = 0;
    for (int m = first; m < first + length; ++m) {
      notes += load.notes[static_cast<std::size_t>(m)];
      seconds += load.seconds[static_cast<std::size_t>(m)];
    }
    if (notes > 0 && seconds > 0) candidates.push_back({first, notes / seconds});
  }
  // Densest first; of equal ones the earlier.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.per_second > b.per_second; });
  std::vector<Section> chosen;
  for (const Candidate& c : candidates) {
    if (static_cast<int>(chosen.size()) >= count) break;
    const Section section{c.first + 1, c.first + length};
    const bool overlaps = std::any_of(chosen.begin(), chosen.end(), [&](const Section& other) {
      return section.first <= other.last && other.first <= section.last;
    });
    if (!overlaps) chosen.push_back(section);
  }
  return chosen;
}

Track section_track(Track track, double from, double to, int panels) {
  const double eps = chart::same_position;
  // Both ends are moved back by the tolerance, so a row on a border belongs to the section that
  // begins there and not to the one before.
  const auto inside = [&](double position) { return from - eps <= position && position < to - eps; };
  // The lanes' stretches that kept holds cover, beyond the section's end too.
  struct Span {
    int panel;
    double head, tail;
  };
  std::vector<Span> kept, dropped;
  for (Hold& hold : track.holds) {
    Span span{hold.panel, hold.head_position, hold.tail_position};
    if (inside(hold.head_position)) {
      kept.push_back(span);
    } else {
      hold.gone = true;
      dropped.push_back(span);
    }
  }
  const auto covered = [&](const std::vector<Span>& spans, std::size_t cell, double position) {
    return std::any_of(spans.begin(), spans.end(), [&](const Span& s) {
      return s.panel == static_cast<int>(cell) && s.head - eps <= position && position <= s.tail + eps;
    });
  };
  for (Block& block : track.blocks) {
    bool any_note = false;
    for (std::size_t row = 0; row < block.rows.size(); ++row) {
      const double position = block.row_position(row);
      const std::size_t cells = row_cells(block.rows[row], panels);
      for (std::size_t i = 0; i < cells; ++i) {
        // Inside the section a cell is emptied when a dropped hold runs through it; outside, it
        // stays just when a kept hold covers it. So the cells agree with the holds left in the
        // list.
        if (inside(position) ? covered(dropped, i, position) : !covered(kept, i, position)) empty_cell(block, row, i);
        any_note = any_note || block.rows[row][i] != '0';
      }
    }
    // A block left without notes keeps no rows: each pass copies the track, and a long
    // chart's blocks outside the section would make that copy the frame's largest work.
    if (!any_note) block.rows.clear();
  }
  return track;
}

// The track is copied at once, because the first pass replaces the play's own track with the
// section's.
Practice::Practice(Play& play) : play_(play), chart_track_(play.track()), measures_(measures_of(play.track())) {}

void Practice::start(Section section, int rate) {
  section.first = std::clamp(section.first, 1, measures_);
  section.last = std::clamp(section.last, section.first, measures_);
  section_ = section;
  rate_ = std::clamp(rate, slowest_rate, fastest_rate);
  section_start_ = measure_start(section.first);
  section_end_ = measure_start(section.last + 1);
  // Before the chart's start too: the first measures have their lead-in as well.
  lead_in_start_ = measure_start(section.first - lead_in_measures);
  track_ = section_track(chart_track_, section_start_, section_end_, play_.options().panels);
  // A hold that starts in the section is played to its tail.
  pass_end_ = section_end_;
  for (const Hold& hold : track_.holds) {
    if (!hold.gone) pass_end_ = std::max(pass_end_, hold.tail_position);
  }
  passes_.clear();
  begin_pass(lead_in_start_);
}

void Practice::set_rate(int rate) { rate_ = std::clamp(rate, slowest_rate, fastest_rate); }

// The options and timing lists are carried over from the old play, and the caller's Play object
// stays the same one while its contents change. The stored passes are left alone.
void Practice::begin_pass(double position) {
  Options options = play_.options();
  options.break_stage = false;  // practice never fails
  chart::TimingLists lists = play_.lists();
  play_ = Play(track_, std::move(lists), options);
  play_.start_at(position);
  errors_ms_.clear();
}

void Practice::restart_pass() { begin_pass(lead_in_start_); }

void Practice::begin_frame(double real_seconds) {
  pass_ended_ = false;
  play_.begin_frame(real_seconds * speed());
}

const FrameReport& Practice::end_frame(std::span<const PanelEvent> events) {
  // A copy: the play is made afresh when the pass ends in this frame.
  report_ = play_.end_frame(events);
  for (const NoteEvent& note : report_.notes) {
    // Errors come in chart time: at 50 percent, 10 ms on the chart are 20 ms for the player.
    // Dividing press by press keeps earlier ones right when the rate changes within a pass.
    if (note.kind == NoteEvent::Kind::tap) errors_ms_.push_back(note.error_ms / speed());
  }
  const Clock& clock = play_.clock();
  if (clock.position > pass_end_ + clock.windows[5] + chart::positions_per_beat) {
    // The result is taken first, since begin_pass clears the errors and replaces the counters.
    passes_.push_back(pass_result());
    pass_ended_ = true;
    begin_pass(lead_in_start_);
  }
  return report_;
}

// At 50 percent an offset of -4000 microseconds becomes -2000, matching the frame length that
// begin_frame scales by the same rate.
std::vector<PanelEvent> Practice::to_chart_time(std::span<const PanelEvent> events) const {
  std::vector<PanelEvent> scaled(events.begin(), events.end());
  for (PanelEvent& e : scaled) e.offset_micros = std::llround(static_cast<double>(e.offset_micros) * speed());
  return scaled;
}

// In beats, from 10.3 a step of -1 gives ceil(10.3) - 1 = 10 and a step of 1 gives floor(10.3) + 1
// = 11; from 10 they give 9 and 11. The 1e-6 lets a clock a hair off a beat count as on it.
void Practice::step_beats(int beats) {
  const double beat = chart::positions_per_beat;
  const double here = play_.clock().position;
  // On the grid first: a step back from between two beats lands on the earlier one.
  double target = beats < 0 ? std::ceil(here / beat - 1e-6) * beat : std::floor(here / beat + 1e-6) * beat;
  target += beats * beat;
  // The paused chart is only looked at: the life bar keeps what the pass had.
  const double life = play_.counters().life;
  begin_pass(std::clamp(target, lead_in_start_, std::max(lead_in_start_, pass_end_)));
  play_.set_life(life);
}

PassResult Practice::pass_result() const {
  PassResult r;
  r.counters = play_.counters();
  r.rate = rate_;
  r.presses = static_cast<int>(errors_ms_.size());
  r.timing = timing_error(errors_ms_);
  return r;
}

}  // namespace rules

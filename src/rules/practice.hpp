#pragma once
// Practice: one section of a chart played again and again, slower or faster. Each pass
// starts two measures before the section (the lead-in, without notes) with a fresh play:
// life and combo as at the start of a song. Only the section's notes are on the track. The
// rules run on the scaled clock: a frame of real time moves the chart on by that time
// times the rate, and the judgement windows, which are frames of the clock's advance, keep
// their length in real time. Nothing of a practice is a play of the chart: it is never
// stored, submitted or credited.
#include <span>
#include <vector>

#include "rules/play.hpp"

namespace rules {

// A stretch of whole measures, numbered from 1 as the section strip shows them, both ends
// included.
struct Section {
  int first = 1, last = 1;
  bool operator==(const Section&) const = default;
};

inline constexpr int lead_in_measures = 2;
// The rate, in percent of the chart's own speed.
inline constexpr int slowest_rate = 50, fastest_rate = 150, rate_step = 5;
// The hardest sections offered are this many measures long.
inline constexpr int hardest_section_measures = 4;

// Where measure `number` (from 1) starts on the chart.
inline double measure_start(int number) { return (number - 1) * chart::positions_per_measure; }

// How many notes a player steps in each measure of the track (taps and hold heads; rows in
// fakes and warps are passed over), and each measure's length in seconds.
struct MeasureLoad {
  std::vector<int> notes;
  std::vector<double> seconds;
  double per_second(std::size_t measure) const {
    return seconds[measure] > 0 ? notes[measure] / seconds[measure] : 0;
  }
};
MeasureLoad measure_load(const Track& track, const chart::TimingLists& lists, int panels);

// The `count` densest sections of `length` measures (notes per second over their time),
// densest first, none overlapping another; sections without notes are not offered.
std::vector<Section> hardest_sections(const MeasureLoad& load, int length, int count);

// The track with only the notes of [from, to): the rows outside are emptied, the holds whose
// heads lie outside are taken off with their cells; a hold that starts inside keeps its
// whole length.
Track section_track(Track track, double from, double to, int panels);

// One pass through the section: its counts, and how early or late its presses came, in
// real milliseconds.
struct PassResult {
  Counters counters;
  int rate = 100;
  int presses = 0;
  TimingError timing;
};

class Practice {
 public:
  // Practises the chart `play` was made of; `play` is the one the play screen draws, and
  // each pass (and each view of the paused chart) is made afresh in it.
  explicit Practice(Play& play);

  // The passes of `section` from the lead-in of the first, at `rate` percent.
  void start(Section section, int rate);
  // A new rate, at once (the caller plays the music on from the same place at it).
  void set_rate(int rate);
  int rate() const { return rate_; }
  double speed() const { return rate_ / 100.0; }

  // One frame of `real_seconds`; the events' offsets are the chart's time (to_chart_time
  // turns those of the panels into it; the bot plans in it already). At the end of a pass its
  // result is kept and the next pass starts from the lead-in in the same frame.
  void begin_frame(double real_seconds);
  const FrameReport& end_frame(std::span<const PanelEvent> events);
  std::vector<PanelEvent> to_chart_time(std::span<const PanelEvent> events) const;
  // A pass ended in the last frame (and the next began).
  bool pass_ended() const { return pass_ended_; }

  // The paused chart, `beats` beats on (back when negative) from where it stands, on the
  // beat grid, within the lead-in and the pass's end: the notes drawn where they stand then.
  void step_beats(int beats);
  // The pass again from its lead-in.
  void restart_pass();

  const Play& play() const { return play_; }
  const Section& section() const { return section_; }
  double lead_in_start() const { return lead_in_start_; }
  double section_start() const { return section_start_; }
  double section_end() const { return section_end_; }
  // The clock has not reached the section yet.
  bool in_lead_in() const { return play_.clock().position < section_start_; }
  const std::vector<PassResult>& passes() const { return passes_; }
  const Track& chart_track() const { return chart_track_; }
  int measures() const { return measures_; }

 private:
  void begin_pass(double position);
  PassResult pass_result() const;

  Play& play_;
  const Track chart_track_;  // every note of the chart, as built
  const int measures_;
  Section section_;
  int rate_ = 100;
  Track track_;  // the section's notes
  double lead_in_start_ = 0, section_start_ = 0, section_end_ = 0;
  double pass_end_ = 0;  // where the clock has judged every note of the section
  std::vector<double> errors_ms_;
  std::vector<PassResult> passes_;
  FrameReport report_;  // the last frame's
  bool pass_ended_ = false;
};

}  // namespace rules

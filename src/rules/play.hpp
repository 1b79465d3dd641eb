#pragma once
// One play by the rules: the row clock with the chart's timing, the judgement of every row,
// the holds with their grace, mines, life, combo, score, the failed stage and the grade.
// Built from a chart's track and timing, stepped one frame at a time with the frame's
// length and its panel events; nothing else writes its state. The play screen draws from
// it, the bot plans from it, and the chart tool and replays run it without any screen.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "chart/measure_stream.hpp"
#include "chart/timing_list.hpp"
#include "rules/clock.hpp"
#include "rules/judgement.hpp"
#include "rules/panel_event.hpp"
#include "rules/track.hpp"

namespace rules {

// Lanes are counted from 1; element 0 is unused.
using LaneArray = std::array<bool, chart::max_panels + 1>;

// The lanes' input of this frame, from its panel events; the holds keep a lane held a
// moment after a release (the grace).
struct Lanes {
  LaneArray pressed{}, held{}, released{}, held_by_grace{};
};

// What changes the judgement besides the chart.
struct Options {
  int panels = chart::panels_single;
  Judging judging = Judging::normal;
  double note_speed = 0.703125 * 1.5;  // pixels per row at a speed ratio of 1
  // The screen's height: the rows judged and the blocks kept awake reach beyond its edges.
  int screen_height = 540;
  bool break_stage = false;  // a life below 1 for two seconds fails the stage

  bool operator==(const Options&) const = default;
};

// Pixels per row for the speed option (1 to 8 in steps of 0.5).
double note_speed_for_option(double speed_option);

// Something the frame's judging did to a note.
struct NoteEvent {
  enum class Kind { tap, held, miss, mine };
  Kind kind = Kind::tap;
  int judgement = 0;  // 1 Perfect to 5 Miss; 0 for a mine or a cell that finished no row
  int panel = 0;      // 1 to 10
  std::size_t block = 0, row = 0;
  // For a press: how far the press was from the row, in milliseconds at the tempo in
  // force (minus early, plus late).
  double error_ms = 0;
};

// What happened in one frame.
struct FrameReport {
  std::vector<NoteEvent> notes;
  std::array<bool, chart::max_panels> flashed{};  // a panel (from 0) hit its receptor
  bool failed = false;                            // the stage failed in this frame
};

// How a play stands after its frames.
struct Result {
  Counters counters;
  std::string grade;
  double final_score = 0;  // the score as a record counts it (doubled for the hard judgement)
};

class Play {
 public:
  Play(Track track, chart::TimingLists lists, Options options);

  // One frame: begin_frame advances the clock by the frame's length; end_frame reads the
  // frame's panel events (in time order) and judges. The bot plans between the two.
  void begin_frame(double seconds);
  const FrameReport& end_frame(std::span<const PanelEvent> events);
  const FrameReport& step(double seconds, std::span<const PanelEvent> events) {
    begin_frame(seconds);
    return end_frame(events);
  }
  // The song is over (its music ended, or the player quit): nothing more is judged.
  void finish() { finished_ = true; }
  // A play taken up part-way (tests): the clock moved to `position` (the timing effects
  // catch up at the end of the next frame), the life set to `life`.
  void move_clock_to(double position) { clock_.position = position; }
  // A play that starts at `position` (practice; before the chart's start too): the chart's
  // timing as it stands there (the tempo and speed in force, the stops, delays and warps
  // still to come), the scroll of the block the clock is in, and the track near it awake.
  // The frame after it judges from there.
  void start_at(double position);
  void set_life(double life) { counters_.life = life; }

  const Clock& clock() const { return clock_; }
  const TimingEffects& effects() const { return effects_; }
  const Counters& counters() const { return counters_; }
  const Lanes& lanes() const { return lanes_; }
  const Track& track() const { return track_; }
  const chart::TimingLists& lists() const { return lists_; }
  const Options& options() const { return options_; }
  const FrameReport& last_frame() const { return report_; }
  long frames() const { return frames_; }
  // Finished, or the stage failed.
  bool ended() const;
  // The clock has passed the last row by the Miss window and a beat: every note is judged.
  bool chart_done() const;
  Result result() const;

  // How far the clock goes on from this frame's judging position in `seconds`, through the
  // tempo changes, stops, delays and warps it crosses; and the part of those seconds it
  // stood still.
  double rows_beyond(double seconds, double& still_seconds) const;
  // Where the clock stood `seconds` before this frame read its input (within the frame
  // that just ended), as rows from the frame's judging position; and how long it had stood
  // still in that frame until then.
  double rows_before(double seconds, double& still_seconds) const;

  // True when the row is held back this frame by an unfinished delay.
  bool row_waits_for_delay(const Block& block, std::size_t row) const;

 private:
  void read_panel_events(std::span<const PanelEvent> events);
  void run_timers();
  void run_step();
  void take_over_scroll();
  void scroll_with(Block& block);
  void judge_rows(std::size_t block_index);
  void run_hold(Hold& hold);
  void wake_entries_near_track();
  void record(NoteEvent::Kind kind, int judgement, std::size_t lane_index, std::size_t block, std::size_t row,
              double error_ms);

  Track track_;
  chart::TimingLists lists_;
  Options options_;
  Clock clock_;
  TimingEffects effects_;
  // The clock and the timing as the frame began, before its advance: where the steps read
  // in this frame, which came during it, are judged from.
  Clock frame_start_clock_;
  TimingEffects frame_start_effects_;
  Counters counters_;
  Lanes lanes_;
  LaneArray lane_down_{};  // each lane's state after the last event
  // A press is judged at its own time within the frame: the rows the clock goes on from the
  // frame's judging position until the lane's first press (and its last release) of the
  // frame, and for the timing error the time it stood still until the press.
  std::array<double, chart::max_panels + 1> press_shift_{}, release_shift_{}, press_still_ms_{};
  FrameReport report_;
  double last_row_ = 0;
  long frames_ = 0;
  bool finished_ = false;
  bool life_filled_ = false;  // the start fill to half the bar is over
  int failure_frames_left_ = -1;
};

}  // namespace rules

#pragma once
// The row clock of a play and where the chart's timing stands. The clock advances by the
// measured length of every frame; the timing effects (timing_effects.hpp) correct it at the
// end of the frame.
#include <array>
#include <cstddef>

namespace rules {

enum class Judging { normal, hard };  // the hard judgement narrows every window

struct Clock {
  double position = 0;         // the chart position on the receptor row
  double frame_seconds = 0;    // the measured length of this frame
  double rows_this_frame = 0;  // how far the clock moved this frame
  double bpm = 0;              // the tempo in force
  double scroll_position = 0;  // the scroll position on the receptor row
  // The block that scrolls the track now: where its rows and scroll start, how fast it
  // scrolls and over how much scroll (negative: upwards, 0: frozen).
  double block_scroll_start = 0, block_start_row = 0, block_scroll_speed = 0, block_scroll_span = 0;
  bool judged_this_frame = false;   // a judgement was given in this frame
  double note_speed = 0;            // pixels per row at a speed ratio of 1 (the speed option)
  double scroll_speed = 0;          // pixels per row now (the note speed times the chart's ratio)
  std::array<double, 6> windows{};  // judgement windows 1 Perfect to 5 Miss, in rows
};

struct TimingEffects {
  std::size_t tempo_index = 0, speed_index = 0, stop_index = 0, delay_index = 0, warp_index = 0;
  // A speed change eases from the previous ratio to the new one over its length, counted
  // in beats (unit 0) or seconds (unit 1) from its row.
  double previous_speed_ratio = 1, speed_ratio = 1, speed_change_length = 4;
  int speed_change_unit = 0;
  double speed_change_row = 0, speed_change_elapsed = 0;
  bool speed_changed = false;                  // a first speed change has been crossed
  double stop_elapsed = 0, delay_elapsed = 0;  // how much of the stop or delay has passed
  // The next stop and delay; has_next_* false when there is none.
  bool has_next_stop = false, has_next_delay = false;
  double next_stop_row = 0, next_delay_row = 0;
};

}  // namespace rules

#pragma once
// The state of one play, shared by the objects of the chart loading, scroll alignment and
// play screens and by the results. Each part says which objects write it; everything else
// only reads it.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "chart/measure_stream.hpp"
#include "chart/scroll_alignment.hpp"
#include "chart/timing_list.hpp"
#include "engine/graphics.hpp"

namespace engine {
class Screen;
}
namespace play {
class TrackEntry;  // a measure object or a hold on the play's track (play/track_entry.hpp)
}

namespace game {

// Lanes are counted from 1; element 0 is unused.
using LaneArray = std::array<bool, chart::max_panels + 1>;

// The chart being played. Written by the chart loading and the scroll alignment.
struct PlayChart {
  std::string file_text;          // the song file's whole text
  double offset = 0;              // seconds from row 0 to the music's start (OFFSET)
  chart::TimingLists lists;       // the chart's timing (the song's where the chart has none)
  chart::TimingLists song_lists;  // the song's own, released when play ends
  chart::ScrollAlignment alignment;
  chart::MeasureStream stream;  // the rows and markers the play setup turns into objects
  bool scrolls_aligned = true;  // every scroll change sits on a row
  // The picture behind play; the built-in no-banner picture is drawn while it is not valid.
  engine::Sprite background;
  bool background_loaded = false;
  // The play screen made by the chart loading, until it is entered.
  engine::Screen* play_screen = nullptr;
};

// Where the track lies on the play screen. Written by the play setup.
struct PlayLayout {
  std::string steps_type = "pump-single";
  int panels = 5;             // 5 single, 10 double
  double first_lane_x = 353;  // x of the first panel's column; each next one is 64 further
  bool portrait = false;
  int width = 960, height = 540;  // the play screen
};

// The row clock and the track. Written by the play setup (start values), the conductor
// (each frame) and the measure object that scrolls the track.
struct PlayClock {
  double position = 0;         // the chart position on the receptor row
  double frame_seconds = 0;    // the measured length of this frame
  double rows_this_frame = 0;  // how far the clock moved this frame
  double bpm = 0;              // the tempo in force
  double scroll_position = 0;  // the scroll position on the receptor row
  // The measure object that scrolls the track now: where its rows and scroll start, how
  // fast it scrolls and over how much scroll (negative: upwards, 0: frozen).
  double block_scroll_start = 0, block_start_row = 0, block_scroll_speed = 0, block_scroll_span = 0;
  bool judged_this_frame = false;   // a judgement was given in this frame
  double note_speed = 0;            // pixels per row at a speed ratio of 1 (the speed option)
  double scroll_speed = 0;          // pixels per row now (the note speed times the chart's ratio)
  std::array<double, 6> windows{};  // judgement windows 1 Perfect to 5 Miss, in rows
  std::size_t stream_cursor = 0;    // the play setup's line in the stream
  // Blocks and holds in creation order; an entry is nullptr once its object is gone.
  std::vector<play::TrackEntry*> track;
  bool song_ended = false;
  bool conductor_alive = false;
};

// Where the chart's timing stands. Written by the timing effects at the end of each frame.
struct TimingEffectsState {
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

// The lanes' input of this frame. Written by the touch pads (the keys, pads and mat) and the
// bot; holds write the grace that keeps a lane held a moment after a release.
struct LaneInput {
  LaneArray pressed{}, held{}, released{}, held_by_grace{};
};

// What the judgements add up to. Written by the judgement and the life bar.
struct PlayCounters {
  int perfect = 0, great = 0, good = 0, bad = 0, miss = 0;
  int combo = 1, miss_combo = 0, max_combo = 0;
  double score = 0;
  double life = 1;         // 0 to 100
  int last_judgement = 0;  // for the judgement text: 1 Perfect to 5 Miss, 0 none new
  bool judging = false;    // judgements count only while the judgement text lives
  bool stage_failed = false;
  // The receptor flash of each panel (from 0): a frame counter, restarted at 0 by a hit.
  std::array<double, chart::max_panels> receptor_flash{};
  double beat_glow = 0, beat_pulse = 0;  // the receptors' and the life bar's beat pulse
};

// The world record of the song, as the game server told it, and whether the last play set
// it. Written by the record query and the record submission; cleared when a song is quit.
struct PlayRecords {
  double world_record = 0;
  bool new_record = false;  // the results announce it
};

// How this play was started. Written by main(), --play and the chart tool.
struct RunMode {
  bool autoplay = false;       // the bot plays: nothing is stored, submitted or credited
  bool watch_song_end = true;  // the chart tool plays without music and does not watch it
  bool command_mode = false;   // `pellomira --play`: leaving play ends the program
};

struct PlayState {
  PlayChart chart;
  PlayLayout layout;
  PlayClock clock;
  TimingEffectsState effects;
  LaneInput lanes;
  PlayCounters counters;
  PlayRecords records;
  RunMode run;
};

}  // namespace game

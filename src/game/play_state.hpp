#pragma once
// The state of one play, shared by the objects of the chart loading, scroll alignment and
// play screens and by the results. Each part says which objects write it; everything else
// only reads it.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/measure_stream.hpp"
#include "chart/scroll_alignment.hpp"
#include "chart/timing_list.hpp"
#include "engine/graphics.hpp"
#include "rules/play.hpp"
#include "rules/replay.hpp"

namespace engine {
class Screen;
}
namespace game {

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

// What the play's objects show beside the rules: the judgement text's newest judgement, the
// receptor flashes and the beat pulse. Written by the conductor (from each frame's report of
// the rules), the receptor flash and the life bar; the tutorial writes its own.
struct PlayFeedback {
  int last_judgement = 0;  // for the judgement text: 1 Perfect to 5 Miss, 0 none new
  // The receptor flash of each panel (from 0): a frame counter, restarted at 0 by a hit.
  std::array<double, chart::max_panels> receptor_flash{};
  double beat_glow = 0, beat_pulse = 0;  // the receptors' and the life bar's beat pulse
};

// How early or late the presses of a play came. Written by the conductor (each press the
// rules judged) and the results (the median of each of the player's last plays).
struct PlayTiming {
  struct Press {
    double where = 0;     // how far into the chart, 0 to 1
    double error_ms = 0;  // early minus, late plus
  };
  std::vector<Press> presses;  // this play's, in the order they were judged
  // The median error of each of the player's last plays in this run, the newest last.
  std::vector<double> recent_medians;
  static constexpr std::size_t recent_plays = 5;
};

// The world record of the song, as the game server told it, and what the server answered
// the play's submission. Written by the level choice (the world record) and the play's
// submission; cleared when the next play is submitted.
struct PlayRecords {
  double world_record = 0;
  bool new_record = false;  // the results announce it
  bool credited = false;    // the server stored the play and credited the profile
  bool level_up = false;    // the server's credit raised the level
  int board_rank = 0;       // the play's rank on the chart's board, from 1; 0 when not ranked
  // Why the play is not ranked, in the server's words ("Not ranked: ..."); empty when it
  // is, or when it was not submitted (the bot, a replay, no login).
  std::string not_ranked;
  // The server ended the player's session while the play was submitted: the results say
  // so, and the login screen follows them.
  bool login_ended = false;
};

// How this play was started. Written by main(), --play, --replay and the results.
struct RunMode {
  bool autoplay = false;       // the bot plays: nothing is stored, submitted or credited
  bool watch_song_end = true;  // tools play without music and do not watch it
  bool command_mode = false;   // `pellomira --play` or `--replay`: leaving play ends the program
  // The replay played back instead of the player's input: its options rule the play, and
  // nothing is stored, submitted or credited. Cleared when play is left.
  std::optional<rules::Replay> replay;
  // Practice (rules/practice.hpp): a section looped at a chosen rate. Nothing of it is
  // stored, submitted or credited, and it keeps no replay. Cleared when play is left.
  bool practice = false;
  // Only the player's own plays keep a best, submit records and credit the profile.
  bool players_own() const { return !autoplay && !replay && !practice; }
};

struct PlayState {
  PlayChart chart;
  PlayLayout layout;
  // The play by the rules, made by the play setup and kept until the next play's setup;
  // only the conductor steps it.
  std::unique_ptr<rules::Play> rules;
  // The rules' clock and counters as the play's objects, the results, the record and the
  // profile read them: copied by the conductor after every frame of the rules (the tutorial
  // writes its own); the play's submission puts in the score as a record counts it.
  rules::Clock clock;
  rules::Counters counters;
  bool song_ended = false;  // the music ended, the player quit or the stage failed
  PlayFeedback feedback;
  PlayTiming timing;
  PlayRecords records;
  RunMode run;
  // This play's input as it goes (the conductor adds every frame); kept as a replay file
  // when the play ends, and what the results' "Watch replay" plays back.
  rules::Replay recording;
};

}  // namespace game

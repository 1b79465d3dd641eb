#pragma once
// The state of one play, shared by the objects of the loading, alignment and play screens
// and by the results: the chart being played, the row clock and its timing effects, the
// lane input, the counters of judgement and the life. Reset by the play setup and by the
// life bar at the start of every play.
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
using LaneArray = std::array<int, chart::max_panels + 1>;

struct PlayState {
  // --- the chart (loading screen) ---
  std::string ssc_file;
  double offset = 0;
  chart::TimingLists lists;       // a_bpms, a_stops, ...: the chart's
  chart::TimingLists song_lists;  // a_bpms_b, ...: the song's, released when play ends
  chart::ScrollAlignment alignment;
  chart::MeasureStream a_steps_file;
  int scroll_ok = 1;
  // The picture behind play; the built-in no-banner picture is drawn while it is not valid.
  engine::Sprite gameplay_back;
  bool gameplay_back_loaded = false;

  // The play screen made by the loading screen, until it is entered.
  engine::Screen* room_game = nullptr;

  // --- geometry (setup) ---
  std::string mode = "pump-single";
  int nmode = 5;
  double xx = 353;
  std::string checkmode = "00000";
  bool portrait = false;
  int width = 960, height = 540;  // the play screen
  double measure = 192;

  // --- clock (conductor) ---
  double current_row = 0, delta = 0, vsp = 0, BPM = 0, cr_scroll = 0;
  double scr_ini = 0, pos_ini_block = 0, spd_scroll = 0, distancia = 0;
  int is_check = 0;
  double user_spd = 0, ssc_spd = 0;
  std::array<double, 6> rango{};  // judgement windows 1 to 5, in cr
  std::size_t index = 0;          // the stream cursor of the setup
  std::vector<play::TrackEntry*> a_ins;  // blocks and holds in creation order; nullptr once emptied
  int n_ins = 0;
  bool song_end = false;
  bool conductor_alive = false;

  // --- timing effects (conductor) ---
  std::size_t index_bpm = 0, index_speed = 0, index_stop = 0, index_delay = 0, index_warp = 0;
  double prev_spd = 1, spd = 1, time_lerp = 4, type_time = 0, prev_time_speed = 0;
  double time_count_speed = 0, time_count_stop = 0, time_count_delay = 0;
  bool speed_changed = false;  // a first speed change has been crossed
  // Positions of the next stop and delay; has_next_* false when there is none.
  bool has_next_stop = false, has_next_delay = false;
  double next_time_stop = 0, next_time_delay = 0, next_time_bpm = 0;

  // --- lane input (touch pads, autoplay) ---
  LaneArray key_pressed{}, key{}, key_check_rel{}, autokey{};

  // --- counters (life bar, judgement) ---
  double perfect = 0, great = 0, good = 0, bad = 0, miss = 0;
  double combo_p = 1, combo_m = 0, maxcombo = 0, scor = 0, life = 1;
  int score_judge = 0;
  bool judge_text_alive = false;  // judgements count only while the judgement text lives
  int _break = 0;
  // The receptor flash of each panel (from 0): a frame counter, restarted at 0 by a hit.
  std::array<double, chart::max_panels> subimg{};
  double bpm_alpha = 0, bpm_an = 0;

  // --- records (the record submission and the results) ---
  int is_record = 0;
  double world_record = 0;
  std::string world_player;

  // --- how this play was started ---
  bool autoplay = false;
  bool watch_song_end = true;  // the chart tool plays without music and does not watch it
  // Above 0: the length of every frame for the row clock, for tools that run the play's
  // phases themselves; otherwise the engine's measured frame time.
  double fixed_frame_seconds = 0;
  // Set by `pellomira --play`: leaving play for the menus ends the program instead.
  bool command_mode = false;
};

}  // namespace game

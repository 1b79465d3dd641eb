#pragma once
// Replays: a play's input kept so that it can be played again with the same judgements.
// The rules run on measured frame lengths, so a replay keeps every frame's length with its
// panel events, besides the song (by its file's digest), the chart and every option that
// changes the judgement. The file is text of our own (see the README, "Replays").
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/checked.hpp"
#include "rules/play.hpp"

namespace rules {

struct ReplayFrame {
  double seconds = 0;               // the frame's measured length
  std::vector<PanelEvent> events;  // in time order

  bool operator==(const ReplayFrame&) const = default;
};

// How the play ended: with its song, quit by the player, or by a failed stage.
enum class PlayEnd { song, quit, failed };

struct Replay {
  std::string game_version;
  std::string song_digest;  // the MD5 of the song file's bytes, 32 lowercase hex digits
  std::string song_file;    // where the song file was when it was played
  int style = 1;            // 1 single, 2 double
  std::size_t chart = 0;    // within the style, from 0
  // What changes the judgement: the judging, the speed option (the blocks kept awake
  // follow the scroll), portrait play (a taller screen) and whether stages break.
  Judging judging = Judging::normal;
  double speed_option = 1;
  bool portrait = false;
  bool break_stage = false;
  double song_offset_ms = 0;  // where the music started against the notes
  bool autoplay = false;      // the bot played
  PlayEnd end = PlayEnd::song;
  Counters counters;  // what the play added up to
  std::vector<ReplayFrame> frames;
};

// The rules' options of the replay's play of a chart with `panels` panels.
Options replay_options(const Replay& replay, int panels);

std::string replay_text(const Replay& replay);
// The replay of a replay file's text, or why there is none.
engine::Checked<Replay> read_replay(std::string_view text);

// Plays the replay again by the rules alone, on the song file's bytes as read from `path`,
// or refuses with the reason: a file with another digest (the chart changed since), or no
// such chart. `keep_going`, when given, is asked every few hundred frames; when it says
// no, the judging ends with a refusal (the server's time limit per replay).
engine::Checked<Result> judge_replay(const Replay& replay, std::string_view song_file_bytes, const std::string& path,
                                     const std::function<bool()>& keep_going = {});

}  // namespace rules

#pragma once
// The replay files under the storage's `replays` folder: every play's input is kept as a
// replay of the last 20 plays (`replays/last`), and the best play of each chart as its own
// (`replays/best`); and `pellomira --replay FILE` plays one back.
#include <string>

#include "engine/core/checked.hpp"
#include "rules/replay.hpp"

namespace game {
struct Game;
}

namespace play {

inline constexpr int kept_last_plays = 20;

// Fills the play's recording with its song, chart and options as the play starts.
void start_recording(game::Game& game);

// Keeps the play that just ended as a replay file (nothing for a replay played back).
// Returns the file written, or empty when none was (the log says why).
std::string keep_replay(game::Game& game, rules::PlayEnd end);

// Reads a replay file and checks its song file still has the replay's digest: the replay,
// or the reason it cannot be played.
engine::Checked<rules::Replay> load_replay(const std::string& path);
// Whether the song file's bytes are the ones the replay was played on (its digest).
bool has_replays_song(std::string_view song_file_bytes, const rules::Replay& replay);

}  // namespace play

#pragma once
// `pellomira --play FILE.ssc [--style single|double] [--chart K] [--autoplay]`: plays one
// chart without the song selection, from the loading screen through play to the results,
// then ends the program.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/checked.hpp"

namespace game {
struct Game;
}

namespace play {

struct PlayCommand {
  std::string file;
  int style = 1;  // 1 single, 2 double
  std::size_t chart = 0;
  bool autoplay = false;
  std::string replay_file;  // --replay: the replay played back (its song, chart and options)
};

// Makes the song of `file_text` (read from `path`) the only song of the only channel and
// selects its chart, or refuses with the reason it cannot.
engine::Checked<> select_single_song(game::Game& game, const std::string& path, const std::string& file_text, int style,
                                     std::size_t chart);

// The way in for tools and tests: reads the selected chart and fills the play screen
// `play` at once, without the loading screen's timeline, or refuses with the reason the
// chart cannot be played; then goto_screen(game::screens::play) enters play.
engine::Checked<> make_play_screen(game::Game& game);

// Takes --play FILE, --style, --chart, or --replay FILE, out of the arguments and leaves the
// others. Nothing when --play is not among them; `error` tells what is wrong when the
// options cannot be read (then the result is nothing too).
std::optional<PlayCommand> take_play_options(std::vector<std::string>& args, std::string& error);

// Gets the game ready (settings, storage folders, the song as a channel of its own) and
// shows the chart loading screen, or refuses with the reason the chart cannot be played.
// The caller then runs frames until the engine quits; its exit status is the program's
// (0 after the results, 3 for a chart the game refuses).
engine::Checked<> start_play_command(game::Game& game, const PlayCommand& command);

// start_play_command, then every frame until the end; returns the exit status (2 when the
// play cannot start, after printing why).
int run_play_command(game::Game& game, const PlayCommand& command);

}  // namespace play

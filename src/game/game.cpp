/*
 * Ties the panels to the engine's input and prepares the run's state and folders. The constructor
 * registers a reader that passes the engine's input through the settings' bindings into `panels`,
 * and the destructor removes it.
 */
#include "game/game.hpp"

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"

namespace game {

const PadCentres default_pad_x{0, 98, 98, 735, 226, 862, 862, 62, 62, 165, 269, 269, 690, 690, 792, 898, 898};
const PadCentres default_pad_y{0, 424, 116, 270, 270, 116, 424, 466, 300, 383, 300, 466, 466, 300, 383, 300, 466};

Game::Game(engine::Engine& e, Device& d) : engine(e), device(d) {
  e.set_input_reader([this] { read_panels(); });
}

// The engine is only referenced and the reader holds `this`, so an empty reader keeps the engine
// from calling into a destroyed object.
Game::~Game() { engine.set_input_reader({}); }

void Game::read_panels() {
  const engine::Input& input = engine.input();
  // Whole microseconds, the fraction cut: 0.0166667 s gives 16666.
  panels.read(input, settings.panel_bindings, int64_t(engine.frame_seconds() * 1e6));
  // A controller plugged in plays at once; one unplugged has let go of its panels already
  // and the player learns why they went quiet.
  for (const engine::ControllerChange& change : input.controller_changes()) {
    if (!change.connected)
      device.show_toast(change.name.empty() ? "Controller unplugged." : "Controller unplugged: " + change.name + ".");
  }
}

// The paths, the library, the player's songs and the online client are untouched, so they survive
// a restart.
void Game::reset_start_values() {
  settings = Settings{};
  profile = Profile{};
  options = PlayOptions{};
  selection = Selection{};
  news_shown = false;
  custom_noteskin_count = 0;
}

std::string make_storage_folders(Game& game) {
  const std::string root = game.paths.game_folder();
  // The first folder that fails ends the loop: later ones are not tried.
  for (const std::string& path : {root, game.paths.channels_folder(), game.paths.original_tunes_folder(),
                                  game.paths.noteskins_folder(), root + "/game_data", game.paths.cache_folder()}) {
    const std::string problem = engine::folder_write_problem(path);
    if (problem.empty()) continue;
    engine::log_line("start-up: cannot write to the folder " + path + ": " + problem);
    return "Cannot write to " + path + ": " + problem;
  }
  game.device.mark_no_media();
  return "";
}

}  // namespace game

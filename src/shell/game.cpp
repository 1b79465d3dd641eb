/*
 * Holds the default pad centres and restores the run's start values by assigning fresh structs;
 * paths, the play under way, songs, library and noteskins stay as they are.
 */
#include "shell/game.hpp"

namespace shell {

const std::array<double, 17> default_vk_x{0, 98, 98, 735, 226, 862, 862, 62, 62, 165, 269, 269, 690, 690, 792, 898, 898};
const std::array<double, 17> default_vk_y{0, 424, 116, 270, 270, 116, 424, 466, 300, 383, 300, 466, 466, 300, 383, 300, 466};

Settings::Settings() : vk_x(default_vk_x), vk_y(default_vk_y) {}

void Game::reset_start_values() {
  settings = Settings{};
  profile = Profile{};
  options = PlayOptions{};
  selection = Selection{};
  newscheck = 0;
  totalns = 0;
}

}  // namespace shell

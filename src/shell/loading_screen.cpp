#include "shell/loading_screen.hpp"

#include <cstdint>
#include <random>

#include "engine/core/log.hpp"
#include "engine/engine.hpp"

namespace shell {

std::string route_for(int menu_entry, bool logged_in) {
  switch (menu_entry) {
    case -1: return game::screens::main_menu;
    case 0: return game::screens::song_selection;
    case 1: return game::screens::ranking;
    case 2: return logged_in ? game::screens::profile : game::screens::login;
    case 3: return game::screens::settings;
    case 4: return game::screens::tutorial;
  }
  engine::log_line("loading screen: no destination for the menu entry " + std::to_string(menu_entry) +
                   "; back to the main menu");
  return game::screens::main_menu;
}

void LoadingScreen::create() {
  // Seeded from the host's clock: a headless run shows the same pictures every time.
  static std::mt19937 random{static_cast<std::uint32_t>(engine().micros())};
  picture_ = std::uniform_int_distribution<int>(1, 7)(random);
  route_timer_.start(120);
}

// Nothing is loaded here: the player need not wait for the pictures.
void LoadingScreen::step() {
  if (game().panels.menu().enter) route();
}

void LoadingScreen::route() {
  if (routed_) return;
  routed_ = true;
  engine().goto_screen(route_for(game().selection.menu_entry, game().profile.logged_in));
}

void LoadingScreen::draw(engine::Graphics& g) {
  g.draw_sprite(engine().sprite("loading_" + std::to_string(picture_)), 0, 480, 270);
}

}  // namespace shell

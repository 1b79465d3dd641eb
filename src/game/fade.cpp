#include "game/fade.hpp"

#include <algorithm>

#include "engine/engine.hpp"

namespace game {

void Fade::create() {
  // Until the tutorial has been played to its end, a fade can only lead there.
  target_ = !game().settings.tutorial_done ? game::screens::tutorial : game::screens::chart_loading;
  set_persistent(true);  // it lightens again over the screen it opened
  set_layer(1000);       // over everything
}

void Fade::step() {
  if (darkening_) {
    alpha_ = std::min(1.0, alpha_ + 0.05);
    if (alpha_ >= 1) {
      darkening_ = false;
      engine().goto_screen(target_);
    }
    return;
  }
  alpha_ = std::max(0.0, alpha_ - 0.05);
  if (alpha_ <= 0) destroy();
}

void Fade::draw_overlay(engine::Graphics& g) {
  g.draw_rect({0, 0, double(g.width()), double(g.height())}, engine::black, alpha_);
}

bool Fade::start(engine::Screen& screen) {
  if (screen.exists<Fade>()) return false;
  screen.create<Fade>();
  return true;
}

void enter_game(Game& game) {
  if (!(game.settings.tutorial_done)) {
    Fade::start(game.engine.screen());
  } else {
    game.engine.goto_screen(game::screens::title);
  }
}

}  // namespace game

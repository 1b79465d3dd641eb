/*
 * Blends one screen into the next by moving the opacity 0.05 a step, about twenty steps each way,
 * with darkening_ choosing the direction.
 */
#include "ui/fade.hpp"

#include <algorithm>

#include "engine/engine.hpp"

namespace ui {

void Fade::create() {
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
    // The step that changes the screen leaves the opacity at 1; lightening begins one step later.
    return;
  }
  alpha_ = std::max(0.0, alpha_ - 0.05);
  if (alpha_ <= 0) destroy();
}

void Fade::draw_overlay(engine::Graphics& g) {
  g.draw_rect({0, 0, double(g.width()), double(g.height())}, engine::black, alpha_);
}

bool Fade::start(engine::Screen& screen, std::string target) {
  // A request during a running fade is dropped, target included.
  if (screen.exists<Fade>()) return false;
  screen.create<Fade>(std::move(target));
  return true;
}

void enter_game(game::Game& game) {
  if (!game.settings.tutorial_done) {
    Fade::start(game.engine.screen(), game::screens::tutorial);
  } else {
    game.engine.goto_screen(game::screens::title);
  }
}

}  // namespace ui

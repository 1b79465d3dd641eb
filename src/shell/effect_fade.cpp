#include "shell/effect_fade.hpp"

#include <algorithm>

#include "engine/engine.hpp"

namespace shell {

void hb_effect_fade::create() {
  // Until the tutorial has been played to its end, a fade can only lead there.
  target_ = game().settings.first_time == 0 ? "how_to_play" : "loading_steps";
  set_persistent(true);  // it lightens again over the screen it opened
  set_layer(1000);       // over everything
}

void hb_effect_fade::step() {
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

void hb_effect_fade::draw_overlay(engine::Graphics& g) {
  g.draw_rect({0, 0, double(g.width()), double(g.height())}, engine::black, alpha_);
}

bool hb_effect_fade::start(engine::Screen& screen) {
  if (screen.exists<hb_effect_fade>()) return false;
  screen.create<hb_effect_fade>();
  return true;
}

void enter_game(Game& game) {
  if (game.settings.first_time == 0) {
    hb_effect_fade::start(game.engine.screen());
  } else {
    game.engine.goto_screen("title_screen");
  }
}

}  // namespace shell

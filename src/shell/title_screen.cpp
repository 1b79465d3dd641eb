#include "shell/title_screen.hpp"

#include "engine/engine.hpp"

namespace shell {

void TitleScreen::create() {
  engine().audio().play_music(engine().assets().sound_path("music_title"), true);
}

void TitleScreen::step() {
  logo_scale_.step();
  logo_glow_.step();
  press_alpha_.step();
  if (left_) return;
  const engine::Input& in = engine().input();
  // Touch and every mouse button press; on the keyboard Enter and Space do.
  if (in.any_press() || in.key_pressed(engine::keys::enter) || in.key_pressed(engine::keys::space)) {
    left_ = true;
    game().selection.menu_entry = -1;
    engine().audio().stop_all();
    engine().play_sound("cue_confirmation");
    engine().goto_screen(game::screens::loading);
  }
}

void TitleScreen::draw(engine::Graphics& g) {
  g.draw_sprite(engine().sprite("title_logo_glow"), 0, 480, 270, {.alpha = logo_glow_.shown()});
  double s = logo_scale_.shown();
  g.draw_sprite(engine().sprite("title_logo"), 0, 480, 270, {.xscale = s, .yscale = s});
  g.draw_sprite(engine().sprite("title_press"), 0, 480, 450, {.alpha = press_alpha_.shown()});
}

}  // namespace shell

/*
 * Takes the player from the title into the game or out of it. The three pulses step before the
 * guard in step(), so the picture keeps moving while a quit question is open. Back is read before
 * the other presses, so a frame with both asks the question instead of leaving.
 */
#include "shell/title_screen.hpp"

#include "engine/engine.hpp"

namespace shell {

void TitleScreen::create() { engine().audio().play_music(engine().assets().sound_path("music_title"), true); }

void TitleScreen::step() {
  logo_scale_.step();
  logo_glow_.step();
  press_alpha_.step();
  if (left_ || quit_question_ != 0) return;
  const engine::Input& in = engine().input();
  if (in.key_pressed(engine::keys::back)) {
    // While this id is kept, step() reads no input; async_dialog() clears it on either answer.
    quit_question_ = engine().dialogs().ask_question("Quit Pellomira?");
    return;
  }
  // Touch and every mouse button press, any panel; on the keyboard Enter and Space too.
  if (in.any_press() || game().panels.any_pressed() || in.key_pressed(engine::keys::enter) ||
      in.key_pressed(engine::keys::space)) {
    // Later steps stop at the guard above, so the screen change is requested once.
    left_ = true;
    game().selection.menu_entry = -1;
    engine().audio().stop_all();
    engine().play_sound("cue_confirmation");
    engine().goto_screen(game::screens::loading);
  }
}

void TitleScreen::async_dialog(const engine::DialogEvent& event) {
  if (event.id != quit_question_) return;
  quit_question_ = 0;
  if (event.ok) engine().quit();
}

void TitleScreen::draw(engine::Graphics& g) {
  g.draw_sprite(engine().sprite("title_logo_glow"), 0, 480, 270, {.alpha = logo_glow_.shown()});
  double s = logo_scale_.shown();
  g.draw_sprite(engine().sprite("title_logo"), 0, 480, 270, {.xscale = s, .yscale = s});
  // Frame 1 asks for Enter on a machine without a touch screen.
  const int words = engine().host().has_touch_screen() ? 0 : 1;
  g.draw_sprite(engine().sprite("title_press"), words, 480, 450, {.alpha = press_alpha_.shown()});
}

}  // namespace shell

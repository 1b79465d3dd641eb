/*
 * Shows the destination's name and waits for the back key, which stops the audio and returns to
 * the main menu; left_ makes sure that this happens only once.
 */
#include "shell/placeholder_screen.hpp"

#include "engine/engine.hpp"

namespace shell {

void StandInScreen::step() {
  if (left_ || !engine().input().key_pressed(engine::keys::back)) return;
  left_ = true;
  engine().audio().stop_all();
  engine().goto_screen(game::screens::main_menu);
}

void StandInScreen::draw(engine::Graphics& g) {
  g.draw_text(engine().font("font_heading"), 480, 250, destination_, engine::HAlign::center, engine::VAlign::middle);
  g.draw_text(engine().font("font_text"), 480, 310, "This screen is not in the game yet. Back returns to the main menu.",
              engine::HAlign::center, engine::VAlign::middle);
}

}  // namespace shell

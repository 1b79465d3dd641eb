#include "shell/credits.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"

namespace shell {

void Credits::create() {
  engine::Audio& audio = engine().audio();
  audio.stop_all();
  audio.play_music(engine().assets().sound_path("music_credits"), false);
  // Without the music (no sound device, an unreadable file) the credits still run to the
  // end of their text instead of closing at once.
  with_music_ = audio.music_playing();
  if (!with_music_) engine::log_line("credits: the credits music does not play; they end with their text");
}

void Credits::step() {
  if (left_) return;
  y_ -= 0.5;
  if (game().panels.menu().back) {
    engine().audio().stop_all();
    leave();
    return;
  }
  bool ended =
      with_music_ ? !engine().audio().music_playing() : y_ + engine().sprite("credits_text").frame_height() < 0;
  if (ended) leave();
}

void Credits::leave() {
  left_ = true;
  engine().goto_screen(game::screens::main_menu);
}

void Credits::draw(engine::Graphics& g) { g.draw_sprite(engine().sprite("credits_text"), 0, 480, y_); }

}  // namespace shell

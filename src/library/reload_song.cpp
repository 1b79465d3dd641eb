#include "library/reload_song.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "shell/startup.hpp"

namespace library {

void hb_reload_song::create() {
  shell::Game& g = game();
  g.device.android_clean_dir(g.paths.cache_folder());
  g.library.cache.close();
  shell::create_dir(g);
  g.song_table.clear();
  g.selection.select = 0;
  g.selection.last_select = -1;
  cachen_ = 0;
  scan_channels(g, g.paths.channels_folder(), cachen_);
  fill_.start(g);
  set_timer(0, 1);
}

void hb_reload_song::on_timer(int) {
  shell::Game& g = game();
  if (fill_.index() < fill_.total(g)) {
    fill_.run_steps(g);
    set_timer(0, 1);
    return;
  }
  if (fill_.finish(g) == 0) engine().dialogs().show_message(no_playable_song_message(g));
  if (engine().has_screen("settings")) {
    engine().goto_screen("settings");
  } else {
    engine::log_line("library: the songs are reloaded; there is no settings screen in this build to return to");
  }
}

void hb_reload_song::draw_overlay(engine::Graphics& g) {
  g.draw_sprite(engine().sprite("game_icon"), 0, 480, 270);
  if (fill_.wrote())
    g.draw_text(engine().font("font_small"), 935, 508, loading_song_text(fill_.index(), fill_.total(game())),
                engine::HAlign::right);
}

}  // namespace library

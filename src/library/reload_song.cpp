#include "library/reload_song.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"

namespace library {

void SongReload::create() {
  game::Game& g = game();
  // Songs still being read after start-up are read again with the rest.
  g.library.song_adding.reset();
  // Closed first: a write of the cache still going on must not bring the file back.
  g.library.cache.close();
  g.device.empty_folder(g.paths.cache_folder());
  game::make_storage_folders(g);
  g.song_table.clear();
  g.selection.song = 0;
  g.selection.channel = -1;
  cachen_ = 0;
  scan_channels(g, g.paths.channels_folder(), cachen_);
  fill_.start(g);
  set_timer(0, 1);
}

void SongReload::on_timer(int) {
  game::Game& g = game();
  if (fill_.index() < fill_.total()) {
    fill_.run_steps(g);
    set_timer(0, 1);
    return;
  }
  if (fill_.finish(g) == 0) engine().dialogs().show_message(no_playable_song_message(g));
  if (engine().has_screen(game::screens::settings)) {
    engine().goto_screen(game::screens::settings);
  } else {
    engine::log_line("library: the songs are reloaded; there is no settings screen in this build to return to");
  }
}

void SongReload::draw_overlay(engine::Graphics& g) {
  g.draw_sprite(engine().sprite("game_icon"), 0, 480, 270);
  if (fill_.wrote())
    g.draw_text(engine().font("font_small"), 935, 508, loading_song_text(fill_.index(), fill_.total()),
                engine::HAlign::right);
}

}  // namespace library

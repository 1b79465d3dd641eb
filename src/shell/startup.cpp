#include "shell/startup.hpp"

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "library/library_loader.hpp"
#include "library/noteskins.hpp"
#include "shell/settings_store.hpp"

namespace shell {

void hb_check_permissions::create() {
  if (game().device.android_checkPermissions()) {
    go_on();
    return;
  }
  game().device.android_requestPermissions();
  asking_ = true;
  set_timer(0, 60);
}

void hb_check_permissions::on_timer(int) {
  // Asked once more a second later; refused again, the request stays on the screen.
  if (game().device.android_checkPermissions()) go_on();
}

void hb_check_permissions::go_on() {
  asking_ = false;
  screen().create<hb_game_ini>();
  destroy();
}

void hb_check_permissions::draw_overlay(engine::Graphics& g) {
  if (!asking_) return;
  g.draw_sprite(engine().sprite("game_icon"), 0, 480, 270);
  g.draw_text(engine().font("font_small"), 480, 330, "Please grant the permissions to Pellomira for continue.",
              engine::HAlign::center, engine::VAlign::middle);
}

void hb_game_ini::create() {
  Game& g = game();
  g.device.android_keepscreen();
  g.reset_start_values();
  read_settings(g);
  g.paths.android_sd = g.device.android_get_sd();
  g.newscheck = 0;
  create_dir(g);
  // What a crash left half-written: a 12 MB settings.dat copy would otherwise stay for good.
  for (const std::string& folder : {g.paths.private_dir, g.paths.cache_folder()}) engine::remove_stale_temporaries(folder);
  g.totalns = library::preload_noteskins(g);
  screen().create<library::hb_game_data>();
}

void create_dir(Game& game) {
  const std::string root = game.paths.android_sd;
  for (const char* folder : {"/Pellomira", "/Pellomira/channels", "/Pellomira/channels/OriginalTunes",
                             "/Pellomira/noteskins", "/Pellomira/game_data", "/Pellomira/cache"}) {
    std::string path = root + folder;
    if (!engine::directory_exists(path) && !engine::make_directory(path))
      engine::log_line("start-up: cannot make the folder " + path);
  }
  game.device.android_create_nomedia();
}

}  // namespace shell

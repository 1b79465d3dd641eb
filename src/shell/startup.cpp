#include "shell/startup.hpp"

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/settings_file.hpp"
#include "library/library_loader.hpp"
#include "library/noteskins.hpp"

namespace shell {

void PermissionCheck::create() {
  if (game().device.has_storage_permission()) {
    go_on();
    return;
  }
  game().device.request_storage_permission();
  asking_ = true;
  ask_again_timer_.start(60);
}

void PermissionCheck::ask_again() {
  // Asked once more a second later; refused again, the request stays on the screen.
  if (game().device.has_storage_permission()) go_on();
}

void PermissionCheck::go_on() {
  asking_ = false;
  screen().create<StartUp>();
  destroy();
}

void PermissionCheck::draw_overlay(engine::Graphics& g) {
  if (!asking_) return;
  g.draw_sprite(engine().sprite("game_icon"), 0, 480, 270);
  g.draw_text(engine().font("font_small"), 480, 330, "Please grant Pellomira the storage permissions to continue.",
              engine::HAlign::center, engine::VAlign::middle);
}

void StartUp::create() {
  game::Game& g = game();
  g.device.keep_screen_on();
  g.reset_start_values();
  game::read_settings(g);
  g.paths.storage_root = g.device.storage_root();
  g.news_shown = false;
  // What a crash left half-written: a 12 MB settings.dat copy would otherwise stay for good.
  for (const std::string& folder : {g.paths.private_dir, g.paths.cache_folder()})
    engine::remove_stale_temporaries(folder);
  problem_ = game::make_storage_folders(g);
  if (!problem_.empty()) {
    // Nothing can be downloaded or cached there: the player fixes the folder and tries
    // again, or quits and starts the game on another folder.
    question_id_ = engine().dialogs().ask_question(
        problem_ + ". Fix the folder and try again, or quit and start Pellomira with --storage DIR. Try again?");
    return;
  }
  g.custom_noteskin_count = library::load_all_noteskins(g);
  screen().create<library::LibraryLoader>();
}

void StartUp::async_dialog(const engine::DialogEvent& event) {
  if (event.id != question_id_ || question_id_ == 0) return;
  question_id_ = 0;
  if (event.ok) {
    engine().restart_screen();
    return;
  }
  engine::log_line("start-up: quitting, as asked: " + problem_);
  engine().quit(1);
}

}  // namespace shell

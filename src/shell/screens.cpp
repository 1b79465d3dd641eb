#include "shell/screens.hpp"

#include "engine/engine.hpp"
#include "library/reload_song.hpp"
#include "play/play_screens.hpp"
#include "shell/shell_screens.hpp"
#include "shell/startup.hpp"

namespace shell {

void register_screens(engine::Engine& engine) {
  engine.register_screen("game_ini", 960, 540, [](engine::Screen& s) { s.create<hb_check_permissions>(); });
  engine.register_screen("reload_song", 960, 540, [](engine::Screen& s) { s.create<library::hb_reload_song>(); });
  play::register_play_screens(engine);
  register_shell_screens(engine);
  // Keep this last: it fills in only the destinations nobody else registered.
  register_placeholder_screens(engine);
}

}  // namespace shell

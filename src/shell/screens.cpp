#include "shell/screens.hpp"

#include "engine/engine.hpp"
#include "shell/startup.hpp"

namespace shell {

void register_screens(engine::Engine& engine) {
  engine.register_screen("game_ini", 960, 540, [](engine::Screen& s) { s.create<hb_check_permissions>(); });
}

}  // namespace shell

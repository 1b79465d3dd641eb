#pragma once
// The shell's screens: title, main menu, loading screen, credits and the tutorial; and
// stand-ins for the menus' destinations that this build does not have yet.
namespace engine {
class Engine;
}

namespace shell {

void register_shell_screens(engine::Engine& engine);

// A plain screen naming each destination of the loading screen that no part of the game
// has registered; run after every other registration, so a real screen always wins.
void register_placeholder_screens(engine::Engine& engine);

}  // namespace shell

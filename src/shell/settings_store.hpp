#pragma once
// settings.dat: the player's settings, the touch-pad layout, the local bests, the kept
// profile and the controller's buttons. Every read names its default; every writer loads
// the file, changes its keys and saves it whole at once.
#include <map>
#include <string>

#include "engine/core/ini.hpp"
#include "engine/types.hpp"

namespace shell {

struct Game;

// Start-up: section `settings`, the kept profile (with its password from the credential
// store, moving an old `pass` key out of the file), and the pad centres.
void read_settings(Game& game);

// The profile keys a login or the settings screen keep (all but `last_name`); the
// password goes to the credential store, never into the file.
void write_local_profile(Game& game);

// The controller's button for each panel key, from the section `controller`
// (defaults: buttons 0 to 9 play Z Q S E C V R G Y N).
std::map<int, engine::Key> read_controller_map(const engine::IniFile& file);

}  // namespace shell

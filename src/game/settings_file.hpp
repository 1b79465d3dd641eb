#pragma once
// settings.dat: the player's settings, the touch-pad layout, the local bests, the kept
// profile and the controller's buttons. This file is the one place that knows the file's
// sections and keys. Every read names its default; every writer loads the file, changes
// its keys and saves it whole at once.
#include <map>
#include <string>

#include "engine/core/ini.hpp"
#include "engine/types.hpp"

namespace game {

struct Game;

// Start-up: section `settings`, the kept profile (with its password from the credential
// store, moving an old `pass` key out of the file), the pad centres and the controller.
void read_settings(Game& game);

// The profile keys a login or the settings screen keep (all but `last_name`); the
// password goes to the credential store, never into the file.
void write_local_profile(Game& game);

// The best local score of the song with this digest (0 when it has none).
double read_local_best(const engine::IniFile& file, const std::string& song_digest);
// Stores the song's best local score; false when the file could not be written.
bool write_local_best(const Game& game, const std::string& song_digest, double score);

// Stores that the tutorial was played to its end; false when the file could not be written.
bool write_tutorial_done(const Game& game);

// The controller's button for each panel key, from the section `controller`
// (defaults: buttons 0 to 9 play Z Q S E C V R G Y N).
std::map<int, engine::Key> read_controller_map(const engine::IniFile& file);

}  // namespace game

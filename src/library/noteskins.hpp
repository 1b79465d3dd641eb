#pragma once
// game::Noteskins: the built-in one as number 0 and the player's folders under
// /Pellomira/noteskins from number 1, in name order; and the pictures play draws with.
#include <string_view>

#include "game/game.hpp"

namespace library {

// Loads every noteskin, telling the player of each missing file; returns how many custom
// noteskins there are (custom_noteskin_count).
int load_all_noteskins(game::Game& game);

// Puts the chosen noteskin's pictures into the play-time slots; in double play
// (mode "pump-double") panels 5 to 9 repeat panels 0 to 4.
void choose_noteskin(game::Game& game, std::string_view mode);

}  // namespace library

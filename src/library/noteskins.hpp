#pragma once
// game::Noteskins: the built-in one as number 0 and the player's folders under
// /Pellomira/noteskins from number 1, in name order; and the pictures play draws with.
#include <array>
#include <string_view>

#include "game/game.hpp"

namespace library {

// The built-in noteskin's pictures by role, in the order of game::noteskin_files.
inline constexpr std::array<const char*, 16> builtin_noteskin_roles = {
    "noteskin_receptors",      "noteskin_down_left",     "noteskin_up_left",         "noteskin_center",
    "noteskin_up_right",       "noteskin_down_right",    "noteskin_down_left_body",  "noteskin_up_left_body",
    "noteskin_center_body",    "noteskin_up_right_body", "noteskin_down_right_body", "noteskin_down_left_bottom",
    "noteskin_up_left_bottom", "noteskin_center_bottom", "noteskin_up_right_bottom", "noteskin_down_right_bottom"};

// Loads every noteskin, telling the player of each missing file; returns how many custom
// noteskins there are (custom_noteskin_count).
int load_all_noteskins(game::Game& game);

// Puts the chosen noteskin's pictures into the play-time slots; in double play
// (mode "pump-double") panels 5 to 9 repeat panels 0 to 4.
void choose_noteskin(game::Game& game, std::string_view mode);

}  // namespace library

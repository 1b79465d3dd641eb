#pragma once
// Opening a channel: its songs go into the song table from the song cache, with the
// player's best score of each.
#include <cstddef>

#include "game/game.hpp"

namespace selection {

// Empties the song table and fills it with the songs of `channel`, in their order, from
// the cache sections of their digests (computed again only for a file that changed since
// the library read it; a changed song gets its new section first) and the local bests from
// settings.dat, read once. The selection moves to that channel's first song.
void load_channel_songs(game::Game& game, std::size_t channel);

}  // namespace selection

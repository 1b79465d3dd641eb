#pragma once
// The song selection screen: the channel carousel, then the song wheel of the chosen
// channel with its level choice and command window, until a song starts.
#include "engine/screen.hpp"

namespace selection {

// Fills the screen with its objects, in their running order: the panels are read first.
void build_song_selection(engine::Screen& screen);

}  // namespace selection

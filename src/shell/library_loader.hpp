#pragma once
// The library loader: checks the original tune packs, scans the channels, fills the song
// cache and hands over to the title screen. Loads the noteskins at start-up.
#include "shell/game_object.hpp"

namespace shell {

class hb_game_data : public GameObject {
 public:
  void create() override;
};

// Loads the player's noteskins; returns how many there are.
int preload_noteskins(Game& game);

}  // namespace shell

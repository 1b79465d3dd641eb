#pragma once
// After start-up, the songs are read while the game goes on: the title opens at once, and
// each channel fills as its songs are read (from the cache for those it holds, from their
// files for the others), with the carousel telling how far it has got.
#include <memory>
#include <vector>

#include "game/game.hpp"
#include "library/song_library.hpp"

namespace library {

class SongAdding {
 public:
  // Takes the channels as listed: their rows empty and fill again, song by song, as the
  // songs are read; the reading runs at the start of every frame until it is done.
  static void start(game::Game& game);

  // Reads for a part of the frame; false once every song is read.
  bool step(game::Game& game);

 private:
  CacheFill fill_;
  std::vector<size_t> channel_of_;  // per listed song
  size_t shown_ = 0;                // the listed songs put into their channels so far
};

}  // namespace library

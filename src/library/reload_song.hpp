#pragma once
// The screen reload_song: empties the cache folder, lists the channels again and rebuilds
// the song cache with its progress text, then returns to the settings screen.
#include "game/game_object.hpp"
#include "library/song_library.hpp"

namespace library {

class SongReload : public game::GameObject {
 public:
  void create() override;
  void on_timer(int index) override;
  void draw_overlay(engine::Graphics& g) override;

 private:
  CacheFill fill_;
  int cachen_ = 0;
};

}  // namespace library

#pragma once
// The screen `scroll_alignment` (object `ScrollAligner`): the scroll alignment scans the
// stream, refining a measure per scan, until a scan finishes it (all scans run within the
// one start of the screen); then the play setup runs, the play screen's pictures are loaded
// (what the first frame has no time left for in the next frames) and the play screen opens.
#include <chrono>
#include <cstddef>

#include "engine/core/checked.hpp"
#include "play/track_entry.hpp"

namespace play {

// Every object of the play screen, each at its priority (play/play_screen_order.hpp).
void fill_play_screen(game::Game& game, engine::Screen& play_screen);

// The alignment's scans, then the play screen filled, on the play screen the loading
// made; or the reason the chart cannot be played.
engine::Checked<> prepare_play_screen(game::Game& game);

// Loads the play screen's pictures and fonts, from the `next`th on, until all are loaded
// (true) or the time is `until` (false; `next` says where to go on).
bool preload_play_pictures(engine::Engine& engine, std::size_t& next, std::chrono::steady_clock::time_point until);

class ScrollAligner : public PlayObject {
 public:
  void create() override;
  void step() override;

 private:
  void preload(std::chrono::steady_clock::time_point until);
  bool prepared_ = false;  // the play screen is filled; its pictures are loading
  std::size_t preloaded_ = 0;
};

}  // namespace play

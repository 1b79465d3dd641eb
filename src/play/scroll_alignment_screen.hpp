#pragma once
// The screen `scroll_alignment` (object `ScrollAligner`): the scroll alignment scans the
// stream, refining a measure per scan, until a scan finishes it (all scans run within the
// first frame of the screen); then the play screen's pictures are loaded (what the first
// frame has no time left for in the next frames), the play setup runs and the play screen
// opens.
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

// The two halves of prepare_play_screen: the scans, then the play setup.
engine::Checked<> align_scrolls(game::Game& game);
engine::Checked<> set_up_play_screen(game::Game& game);

// Loads the play screen's pictures and fonts (with the chart, so that the first frames of
// play do not wait for them), from the `next`th on, until all are loaded (true) or the time
// is `until` (false; `next` says where to go on).
bool preload_play_pictures(engine::Engine& engine, std::size_t& next, std::chrono::steady_clock::time_point until);

class ScrollAligner : public PlayObject {
 public:
  void create() override;
  void step() override;

 private:
  void go_on(std::chrono::steady_clock::time_point until);
  // The scans are done in the first frame; then the pictures are loaded, and the play
  // setup runs in a frame of its own where the loading left no time for it.
  enum class Stage { preloading, setting_up, done };
  Stage stage_ = Stage::done;
  std::size_t preloaded_ = 0;
};

}  // namespace play

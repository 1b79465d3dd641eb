#pragma once
// The screen `scroll_alignment` (object `ScrollAligner`): the scroll alignment scans the
// stream, refining a measure per scan, until a scan finishes it (all scans run within the
// one start of the screen); then the play setup runs and the play screen opens.
#include "engine/core/checked.hpp"
#include "play/track_entry.hpp"

namespace play {

// Every object of the play screen, each at its priority (play/play_screen_order.hpp).
void fill_play_screen(game::Game& game, engine::Screen& play_screen);

// The alignment's scans, then the play screen filled, on the play screen the loading
// made; or the reason the chart cannot be played.
engine::Checked<> prepare_play_screen(game::Game& game);

class ScrollAligner : public PlayObject {
 public:
  void create() override;
};

}  // namespace play

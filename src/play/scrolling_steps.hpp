#pragma once
// The screen `scrolling_steps` (object `ScrollAligner`): the scroll alignment scans the
// stream, refining a measure per scan, until a scan finishes it (all scans run within the
// one start of the screen); then the play setup runs and the play screen opens.
#include <string>

#include "play/track_entry.hpp"

namespace play {

// Fills the play screen after the setup: the receptor flash, the judgement text, the life
// bar and the conductor, in this order after the blocks and holds.
void add_play_objects(engine::Screen& room_game);

// The alignment's scans, the play setup and the objects above, on the play screen the
// loading made. Returns why the chart cannot be played, or empty.
std::string prepare_play_screen(game::Game& game);

class ScrollAligner : public PlayObject {
 public:
  void create() override;
};

}  // namespace play

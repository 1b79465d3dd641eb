#pragma once
// Where the play screen takes each frame's panel events from: the panels' keys (keyboard,
// mat buttons and touch pads all press them), one event per press and release this frame.
#include <vector>

#include "rules/panel_event.hpp"

namespace game {
struct Game;
}

namespace play {

std::vector<rules::PanelEvent> frame_panel_events(game::Game& game);

}  // namespace play

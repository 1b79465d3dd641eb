#pragma once
// The play setup `set_up_play`: turns the final measure stream of the chart into the play
// screen's measure objects (one per run of rows between markers) and hold objects, fixes
// the play mode, the panel geometry and the note speed, and marks the rows that are never
// judged (fakes and warped rows).
#include <string>
#include <vector>

#include "engine/screen.hpp"
#include "game/play_state.hpp"

namespace game {
struct Game;
}

namespace play {

class Measure;

// Pixels per cr at a speed ratio of 1 for the speed option (1 to 8 in steps of 0.5).
double note_speed_for_option(double speed_option);

// Appends "*" to the rows inside a fake entry, and another to those inside a warp entry
// (both bounds inclusive).
void mark_unjudged_rows(Measure& block, const chart::TimingLists& lists);

// Creates the blocks and holds on the play screen (not shown yet) and sets the
// play state of the setup.
void set_up_play(game::Game& game, engine::Screen& play_screen);

}  // namespace play

#pragma once
// The play setup `set_up_play`: fixes the play mode, the panel geometry and the note
// speed, makes the rules' play of the final measure stream (its blocks and holds, with the
// rows that are never judged marked), and creates on the play screen a measure object for
// every block and a hold object for every hold, to draw them.
#include "engine/screen.hpp"
#include "rules/play.hpp"

namespace game {
struct Game;
}

namespace play {

// The options of the play that change its judgement.
rules::Options rules_options(const game::Game& game);

// Makes the rules' play and the objects on the play screen (not shown yet).
void set_up_play(game::Game& game, engine::Screen& play_screen);

}  // namespace play

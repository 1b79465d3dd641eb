#include "play/record_submission.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"

namespace play {

void RecordSubmission::create() {
  game::Game& g = game();
  PlayState& p = g.play;
  if (g.options.judging == game::Judging::hard) p.counters.score *= 2;
  if (g.profile.logged_in) {
    // Comparing with the world record and submitting it belong to the online services.
    engine::log_line("record submission: the world record query is not available; going to the results");
  }
  engine().goto_screen(game::screens::results);
}

}  // namespace play

#include "play/record_submission.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "shell/game.hpp"

namespace play {

void hb_submit_record::create() {
  shell::Game& g = game();
  PlayState& p = g.play;
  p.is_record = 0;
  if (g.options.cmd_judge == 1) p.scor *= 2;
  if (g.profile.logged == 1) {
    // Comparing with the world record and submitting it belong to the online services.
    engine::log_line("record submission: the world record query is not available; going to the results");
  }
  engine().goto_screen("dance_grade");
}

}  // namespace play

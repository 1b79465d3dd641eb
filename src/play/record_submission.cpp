#include "play/record_submission.hpp"

#include "engine/engine.hpp"
#include "game/game.hpp"

namespace play {

void RecordSubmission::create() {
  game::Game& g = game();
  PlayState& p = g.play;
  p.records.new_record = false;
  if (g.options.judging == game::Judging::hard) p.counters.score *= 2;
  // The bot's plays are not the player's: they set no record.
  if (g.profile.logged_in && !p.run.autoplay && g.online) {
    g.online->submit_record(screen());
    return;
  }
  engine().goto_screen(game::screens::results);
}

}  // namespace play

#include "play/record_submission.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"

namespace play {

void RecordSubmission::create() {
  game::Game& g = game();
  PlayState& p = g.play;
  p.records.new_record = false;
  if (p.rules) p.counters.score = p.rules->result().final_score;
  if (!p.run.players_own()) {
    // The bot's plays and replays are not the player's: they set no record.
    engine::log_line(p.run.replay ? "record submission: a replay; nothing is submitted"
                                  : "record submission: the bot played; nothing is submitted");
  } else if (g.profile.logged_in && g.online) {
    g.online->submit_record(screen());
    return;
  }
  engine().goto_screen(game::screens::results);
}

}  // namespace play

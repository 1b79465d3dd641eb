/*
 * Clears the record results left by the last play, takes the final score from the rules if there
 * are any, then either hands a logged-in player's own play to the online services or goes straight
 * to the results.
 */
#include "play/play_submission.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"

namespace play {

void PlaySubmission::create() {
  game::Game& g = game();
  PlayState& p = g.play;
  p.records.new_record = p.records.credited = p.records.level_up = p.records.login_ended = false;
  p.records.board_rank = 0;
  p.records.not_ranked.clear();
  if (p.rules) p.counters.score = p.rules->result().final_score;
  if (!p.run.players_own()) {
    // The bot's plays and replays are not the player's: they are not submitted.
    engine::log_line(p.run.replay ? "play submission: a replay; nothing is submitted"
                                  : "play submission: the bot played; nothing is submitted");
  } else if (g.profile.logged_in && g.online) {
    g.online->submit_play(screen());
    // Returning here skips the jump to the results below, which would otherwise leave this screen
    // right after the submission was handed over.
    return;
  }
  engine().goto_screen(game::screens::results);
}

}  // namespace play

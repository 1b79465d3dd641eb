/*
 * Sends a finished play to the server and takes the player to the results, whatever the answer.
 * create prepares the id and the replay, send posts them, and async_http sorts the reply into
 * answered or failed. From there the play is sent again, with the song file or after a pause, or
 * the outcome is written to the play's records and go_to_results ends the work. A time limit
 * started before the first send covers all of these attempts.
 */
#include "online/play_submission.hpp"

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "online/accounts.hpp"

namespace online {

void PlaySubmission::create() {
  game::Game& g = game();
  // Made once, together with the replay text, so that every repeat sends the same play under the
  // same id.
  play_id_ = new_play_id();
  replay_text_ = rules::replay_text(g.play.recording);
  if (!may_send(g.paths, play_submission(play_id_, ""))) {
    not_ranked(std::string("your play was not sent: ") + plain_http_refusal);
    return;
  }
  if (!engine::network_available(g.paths.server)) {
    not_ranked("there is no network connection.");
    return;
  }
  // Started once and not by send, so repeats do not extend the wait.
  time_limit_timer_.start(time_limit_frames);
  send();
}

void PlaySubmission::send() {
  game::Game& g = game();
  std::optional<std::string> song_file;
  // The file is read only after the server has asked for it; the first send goes without.
  if (with_song_file_) {
    song_file = engine::read_file(g.play.recording.song_file);
    if (!song_file) {
      not_ranked("the server needs the song file, and it cannot be read.");
      return;
    }
    if (song_file->size() > max_song_file_bytes) {
      not_ranked("the server needs the song file, and it is larger than the 1 MB the server takes.");
      return;
    }
  }
  exchange_.send(g, play_submission(play_id_, replay_text_, song_file ? &*song_file : nullptr), read_play_reply);
}

void PlaySubmission::send_again() {
  // The pause may end after the submission has finished, for instance by the time limit; nothing
  // is sent then.
  if (!done_) send();
}

void PlaySubmission::out_of_time() {
  engine::log_line("play submission: no answer within 8 s; going to the results");
  not_ranked("the server did not answer in time.");
}

void PlaySubmission::async_http(const engine::HttpEvent& event) {
  if (done_) return;
  const ExchangeOutcome outcome = exchange_.take(engine(), event);
  if (outcome.kind == ExchangeOutcome::answered) answered(outcome.reply);
  if (outcome.kind == ExchangeOutcome::failed) failed(outcome);
}

void PlaySubmission::answered(const Json& reply) {
  game::Game& g = game();
  game::PlayRecords& records = g.play.records;
  const PlayVerdict verdict = read_play_verdict(reply);
  // The song file is added once. If the server asks again although it was sent, the play falls
  // through to the refusal below instead of looping.
  if (verdict.kind == PlayVerdict::song_file_wanted && !with_song_file_) {
    engine::log_line("play submission: the server asks for the song file");
    with_song_file_ = true;
    send();
    return;
  }
  if (verdict.kind != PlayVerdict::stored) {
    not_ranked(verdict.refusal.empty() ? error_message : verdict.refusal);
    return;
  }
  records.credited = true;
  records.board_rank = verdict.rank;
  // Credited all the same: a quit or failed play counts for the profile, not on the board.
  if (verdict.rank <= 0) records.not_ranked = "Not ranked: only a play to the song's end goes on the board.";
  if (verdict.world_record) {
    records.new_record = true;
    // Keeps the higher of the known record and this score, so an older, lower record does not
    // stand beside the new one.
    records.world_record = std::max(records.world_record, g.play.counters.score);
  }
  if (verdict.profile) {
    // Read before take_profile overwrites the profile, or no rise in level could be seen.
    const int level_before = g.profile.progress.level;
    take_profile(g, *verdict.profile);
    records.level_up = g.profile.progress.level > level_before;
  }
  engine::log_line("play submission: stored, rank " + std::to_string(verdict.rank) +
                   (verdict.world_record ? ", a new world record" : ""));
  go_to_results();
}

void PlaySubmission::failed(const ExchangeOutcome& outcome) {
  game::Game& g = game();
  // Tested before the busy statuses: with the login ended, the play is given up and not repeated.
  if (outcome.session_ended()) {
    if (!end_session(g)) engine::log_line("play submission: cannot remove the ended login from settings.dat");
    g.play.records.login_ended = true;
    not_ranked(outcome.message);
    return;
  }
  // No reply, or a server too busy to judge now: the same play again, with the same id.
  const bool busy = outcome.lost || outcome.status == 502 || outcome.status == 503 || outcome.status == 504;
  // Repeats are not counted; they go on at this pause until an answer settles the play or the time
  // limit does.
  if (busy) {
    engine::log_line("play submission: " + outcome.message + " (HTTP " + std::to_string(outcome.status) +
                     "); sending the play again");
    retry_timer_.start(retry_frames);
    return;
  }
  // The server's own reason is preferred; the general message stands in when the reply gives none.
  const std::string why = reply_error(outcome.reply);
  not_ranked(why.empty() ? outcome.message : why);
}

void PlaySubmission::not_ranked(const std::string& why) {
  game::PlayRecords& records = game().play.records;
  // A reason that already starts with "Not ranked" is kept as it is, so the words do not appear
  // twice.
  records.not_ranked = why.starts_with("Not ranked") ? why : "Not ranked: " + why;
  engine::log_line("play submission: " + records.not_ranked);
  go_to_results();
}

void PlaySubmission::go_to_results() {
  if (done_) return;
  // Makes async_http and send_again return at once, and a second call here does not change the
  // screen again.
  done_ = true;
  exchange_.forget();
  engine().goto_screen(game::screens::results);
}

}  // namespace online

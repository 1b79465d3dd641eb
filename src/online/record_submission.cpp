/*
 * Runs up to two exchanges with the server, one after the other, and then opens the results.
 * stage_ tells answered() which of the two a reply belongs to: the query's reply decides whether a
 * score is sent and keeps it in submitted_score_, and the submission's reply turns that score into
 * the new world record. Refusals, failures and the timer all end in go_to_results().
 */
#include "online/record_submission.hpp"

#include <cstddef>

#include "engine/core/log.hpp"
#include "engine/engine.hpp"

namespace online {
namespace {

constexpr int time_limit_timer = 0;

}  // namespace

void RecordSubmission::create() {
  // The submission built for may_send has no song and a score of 0; it is a sample to be tested
  // and is not sent.
  game::Game& g = game();
  // The query is only worth asking when a record could be sent.
  if (!may_send(g.paths, record_submission({}, 0, g.profile))) {
    g.device.show_toast(std::string("Your record was not sent: ") + plain_http_refusal);
    go_to_results();
    return;
  }
  // Without a network the results open at once instead of after the time limit.
  if (!engine::network_available(g.paths.server)) {
    go_to_results();
    return;
  }
  // Set once, before the first query, so the resends and the submission share these 8 * 60 = 480
  // frames.
  set_timer(time_limit_timer, time_limit_frames);
  query();
}

void RecordSubmission::query() {
  game::Game& g = game();
  const std::size_t song = static_cast<std::size_t>(g.selection.song);
  stage_ = Stage::query;
  // A negative selection becomes a huge index in the cast, so the one bounds check covers it too;
  // the digest is then empty.
  exchange_.send(engine(), g.paths, record_query(song < g.song_table.digest.size() ? g.song_table.digest[song] : ""));
}

void RecordSubmission::on_timer(int index) {
  if (index != time_limit_timer) return;
  engine::log_line("record submission: no answer within 8 s; going to the results");
  go_to_results();
}

void RecordSubmission::async_http(const engine::HttpEvent& event) {
  if (done_) return;
  const ExchangeOutcome outcome = exchange_.take(engine(), event);
  if (outcome.kind == ExchangeOutcome::answered) {
    answered(outcome.reply);
  } else if (outcome.kind == ExchangeOutcome::failed) {
    // Without an answer the query is asked again a few times; a submission is not.
    if (stage_ == Stage::query && query_resends_ < max_query_resends) {
      // With three resends allowed, the query goes out at most four times.
      ++query_resends_;
      query();
    } else {
      engine::log_line("record submission: " + outcome.message + " Going to the results.");
      go_to_results();
    }
  }
}

void RecordSubmission::answered(const Json& reply) {
  game::Game& g = game();
  game::PlayState& p = g.play;
  const std::size_t song = static_cast<std::size_t>(g.selection.song);
  const chart::SongTable& table = g.song_table;
  if (stage_ == Stage::submit) {
    if (reply_status(reply) == 1) {
      p.records.world_record = submitted_score_;
      p.records.new_record = true;
    } else {
      engine::log_line("record submission: the record was not stored: " + reply_error(reply));
    }
    go_to_results();
    return;
  }
  const std::optional<WorldRecord> record = read_world_record(reply);
  if (!record) {
    engine::log_line("record submission: the record query was refused: " + reply_error(reply));
    go_to_results();
    return;
  }
  // Stored before the comparison, so the record is there for the results even when nothing is
  // sent.
  p.records.world_record = record->score;
  const double local_best = song < table.local_score.size() ? table.local_score[song] : 0;
  // The play is tried first, and a tie sends nothing. Against a record of 900, a play of 850 with
  // a local best of 950 sends 950; a play and a best of 900 go straight to the results.
  if (p.counters.score > record->score) {
    submitted_score_ = p.counters.score;
  } else if (local_best > record->score) {
    // A best reached offline or logged out goes up with the next play that does not beat it.
    submitted_score_ = local_best;
  } else {
    go_to_results();
    return;
  }
  auto text = [&](const std::vector<std::string>& column) {
    return song < column.size() ? column[song] : std::string();
  };
  const SongIdentity identity{text(table.title), text(table.artist), text(table.credit), text(table.digest)};
  // The stage changes before the send, so that the next reply is read as the submission's.
  stage_ = Stage::submit;
  exchange_.send(engine(), g.paths, record_submission(identity, submitted_score_, g.profile));
}

void RecordSubmission::go_to_results() {
  // The timer and a reply can both lead here; the first one opens the results and the exchange
  // still pending is forgotten.
  if (done_) return;
  done_ = true;
  exchange_.forget();
  engine().goto_screen(game::screens::results);
}

}  // namespace online

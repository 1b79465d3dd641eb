/*
 * Carries one question about a chart's board through a ServerExchange and records its progress in
 * the caller's ChartBoard. send() resets that board and marks it asking once the question is out;
 * take_reply() turns it to held, or back to unknown on failure. Both calls should be given the
 * same board.
 */
#include "select/board_request.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"

namespace selection {

void BoardRequest::send(game::Game& game, const std::string& chart_identity, rules::Judging judging,
                        ChartBoard& board) {
  board = ChartBoard{ChartBoard::State::unknown, chart_identity, {}};
  // Without a chart the earlier question is dropped too, so its late reply cannot fill the board
  // just emptied.
  if (chart_identity.empty()) {
    exchange_.forget();
    return;
  }
  const std::string player = game.profile.logged_in ? game.profile.user_id : "";
  if (exchange_.send(game, online::board_query(chart_identity, judging, player), online::read_board_reply))
    board.state = ChartBoard::State::asking;
}

bool BoardRequest::take_reply(engine::Engine& engine, const engine::HttpEvent& event, ChartBoard& board) {
  const online::ExchangeOutcome outcome = exchange_.take(engine, event);
  if (outcome.kind == online::ExchangeOutcome::not_ours) return false;
  // The event was ours, but the question is out again, so the board stays asking.
  if (outcome.kind == online::ExchangeOutcome::resent) return true;
  std::optional<online::Board> told;
  if (outcome.kind == online::ExchangeOutcome::answered) told = online::read_board(outcome.reply);
  if (!told) {
    engine::log_line("selection: no board for the chart " + board.chart + ": " +
                     (outcome.kind == online::ExchangeOutcome::failed ? outcome.message
                                                                       : online::reply_error(outcome.reply)));
    board.state = ChartBoard::State::unknown;
    return true;
  }
  board.board = std::move(*told);
  board.state = ChartBoard::State::held;
  return true;
}

}  // namespace selection

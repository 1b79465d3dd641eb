#pragma once
// The game server's board of the chosen chart: its best scores and the player's rank, for
// the level choice's info panel and the board screen. Asked as the world record is: one
// question at a time, a new one replacing the one before (whose late reply is then
// ignored), a reply that is not JSON asked again (three times at most).
#include <string>

#include "game/server_exchange.hpp"

namespace selection {

struct ChartBoard {
  enum class State { unknown, asking, held };
  State state = State::unknown;  // unknown: never asked, or the server did not say
  std::string chart;             // the chart's identity the board is of
  online::Board board;
};

class BoardRequest {
 public:
  // Asks for the chart's board under the judging, with the player's own rank when logged in.
  void send(game::Game& game, const std::string& chart_identity, rules::Judging judging, ChartBoard& board);
  // Takes a reply to the question under way; false for any other event.
  bool take_reply(engine::Engine& engine, const engine::HttpEvent& event, ChartBoard& board);
  void forget() { exchange_.forget(); }

 private:
  online::ServerExchange exchange_;
};

}  // namespace selection

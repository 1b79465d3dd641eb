#pragma once
// Between the end of a logged-in player's song and the results: asks for the song's
// world record, submits the play's score when it beats it (or else the song's local best
// when that does), and tells the results whether a new record was set. Whatever is
// pending, the results open after eight seconds.
#include "game/game_object.hpp"
#include "online/server_exchange.hpp"

namespace online {

class RecordSubmission : public game::GameObject {
 public:
  static constexpr int time_limit_frames = 8 * 60;
  static constexpr int max_query_resends = 3;

  void create() override;
  void on_timer(int index) override;
  void async_http(const engine::HttpEvent& event) override;

 private:
  enum class Stage { query, submit };
  void query();
  void answered(const Json& reply);
  void go_to_results();

  Stage stage_ = Stage::query;
  int query_resends_ = 0;
  double submitted_score_ = 0;
  ServerExchange exchange_;
  bool done_ = false;
};

}  // namespace online

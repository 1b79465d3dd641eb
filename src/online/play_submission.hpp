#pragma once
// Between the end of a logged-in player's play and the results: submits the play's replay
// to the game server, which judges it again and answers its rank on the chart's board and
// the profile it credited. The song file goes too when the server asks for it; a lost
// reply is asked again with the same play id, so the server never stores the play twice.
// Whatever is pending, the results open after eight seconds.
#include "game/game_object.hpp"
#include "game/server_exchange.hpp"

namespace online {

class PlaySubmission : public game::GameObject {
 public:
  static constexpr int time_limit_frames = 8 * 60;
  static constexpr int retry_frames = 60;  // after a lost reply or a busy server
  // The most bytes of a song file the server takes.
  static constexpr std::size_t max_song_file_bytes = 1 << 20;

  void create() override;
  void async_http(const engine::HttpEvent& event) override;

 private:
  void send();
  void answered(const Json& reply);
  void failed(const ExchangeOutcome& outcome);
  void not_ranked(const std::string& why);
  void go_to_results();
  void out_of_time();
  void send_again();

  std::string play_id_, replay_text_;
  bool with_song_file_ = false;
  ServerExchange exchange_;
  bool done_ = false;
  engine::Timer time_limit_timer_{*this, [this] { out_of_time(); }};  // the eight seconds the results wait at most
  engine::Timer retry_timer_{*this, [this] { send_again(); }};  // after a lost reply or a busy server
};

}  // namespace online

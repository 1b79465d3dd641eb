#pragma once
// The game server's client as play and the menus see it (game::OnlineServices). main()
// makes one and hands it to Game; so do the tests that play online.
#include "game/game.hpp"
#include "game/online_services.hpp"

namespace online {

class OnlineClient : public game::OnlineServices {
 public:
  explicit OnlineClient(game::Game& game) : game_(game) {}

  void submit_play(engine::Screen& play_screen) override;
  void check_news(engine::Screen& screen) override;

 private:
  game::Game& game_;
};

}  // namespace online

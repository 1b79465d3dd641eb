#pragma once
// The server's news: asked for once the screen it stands on opens, kept as
// "news_update.ini" in the private save area (what the game reads of it, its text cut to
// 4 KB), and shown in a message box once per run when it announces news. A notice that
// cannot be had is tried again at the next opening.
#include "game/game_object.hpp"
#include "game/server_exchange.hpp"

namespace online {

class NewsNotice : public game::GameObject {
 public:
  void create() override;
  void async_http(const engine::HttpEvent& event) override;

 private:
  void read_notice();
  int request_ = 0;
  engine::Timer read_timer_{*this, [this] { read_notice(); }};  // the notice kept, read the next frame
};

}  // namespace online

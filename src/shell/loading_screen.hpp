#pragma once
// The loading screen `LoadingScreen`: one of seven pictures for two seconds, then the
// screen the main menu's entry leads to; Enter (or the centre panel) goes on at once.
// Every entry and the end of every song pass here.
#include <string>

#include "game/game_object.hpp"

namespace shell {

// Where the loading screen leads for an entry of the main menu: -1 main_menu, 0
// song_selection, 1 ranking, 2 profile (or login when not logged in), 3 settings,
// 4 how_to_play.
std::string route_for(int menu_entry, bool logged_in);

class LoadingScreen : public game::GameObject {
 public:
  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;

  int picture() const { return picture_; }  // 1 to 7

 private:
  int picture_ = 1;
  void route();
  bool routed_ = false;
  engine::Timer route_timer_{*this, [this] { route(); }};  // the two seconds of the picture
};

}  // namespace shell

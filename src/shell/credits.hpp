#pragma once
// The credits `Credits`: the credits text scrolls up while the credits music plays
// once; its end, or Back, returns to the main menu.
#include "game/game_object.hpp"

namespace shell {

class Credits : public game::GameObject {
 public:
  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;

  double text_y() const { return y_; }

 private:
  void leave();
  double y_ = 863;
  bool with_music_ = true;
  bool left_ = false;
};

}  // namespace shell

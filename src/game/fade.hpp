#pragma once
// The fade `Fade`: darkens the whole view, changes to its target screen at full
// black and lightens again over the new screen, then removes itself.
#include <string>

#include "game/game_object.hpp"

namespace game {

class Fade : public GameObject {
 public:
  void create() override;
  void step() override;
  void draw_overlay(engine::Graphics& g) override;

  const std::string& target() const { return target_; }
  double alpha() const { return alpha_; }

  // Makes a fade on the screen shown unless one is already running; true when made.
  static bool start(engine::Screen& screen);

 private:
  std::string target_;
  double alpha_ = 0;
  bool darkening_ = true;
};

// The end of start-up, once the library is loaded: the first run goes through the fade to
// the tutorial, later runs straight to the title screen.
void enter_game(Game& game);

}  // namespace game

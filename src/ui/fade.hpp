#pragma once
// The fade `Fade`: darkens the whole view, changes to its target screen at full
// black and lightens again over the new screen, then removes itself.
#include <string>

#include "game/game_object.hpp"

namespace ui {

class Fade : public game::GameObject {
 public:
  explicit Fade(std::string target) : target_(std::move(target)) {}
  void create() override;
  void step() override;
  void draw_overlay(engine::Graphics& g) override;

  const std::string& target() const { return target_; }
  double alpha() const { return alpha_; }

  // Makes a fade to `target` on the screen shown unless one is already running; true when
  // made.
  static bool start(engine::Screen& screen, std::string target);

 private:
  std::string target_;
  double alpha_ = 0;
  bool darkening_ = true;
};

// The end of start-up, once the library is loaded: the first run goes through the fade to
// the tutorial, later runs straight to the title screen.
void enter_game(game::Game& game);

}  // namespace ui

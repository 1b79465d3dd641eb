#pragma once
// The title screen `TitleScreen`: the game's logo over its own background with the
// sliding bars; any press leads through the loading screen to the main menu, Back asks
// whether to quit the game.
#include "ui/screen_frame.hpp"

namespace shell {

class TitleScreen : public game::GameObject {
 public:
  void create() override;
  void step() override;
  void async_dialog(const engine::DialogEvent& event) override;
  void draw(engine::Graphics& g) override;

 private:
  int quit_question_ = 0;
  ui::Pulse logo_scale_{1, -0.002, 0.9, 1};
  ui::Pulse logo_glow_{0, 0.02, 0, 1};
  ui::Pulse press_alpha_{1, -0.04, 0, 1};
  bool left_ = false;
};

}  // namespace shell

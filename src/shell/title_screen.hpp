#pragma once
// The title screen `hb_title_screen`: the game's logo over its own background with the
// sliding bars; any press leads through the loading screen to the main menu.
#include "shell/screen_frame.hpp"

namespace shell {

class hb_title_screen : public GameObject {
 public:
  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;

 private:
  Pulse logo_scale_{1, -0.002, 0.9, 1};
  Pulse logo_glow_{0, 0.02, 0, 1};
  Pulse press_alpha_{1, -0.04, 0, 1};
  bool left_ = false;
};

}  // namespace shell

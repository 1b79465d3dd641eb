#pragma once
// A jump on both lower panels: both stepped in the same frame, or the second within a few
// frames of the first while that one is still held (on a mat the two feet rarely land in
// the same frame). The wheel opens its filter window with it, the carousel reloads the
// channel shown.
#include "select/panel_input.hpp"

namespace selection {

class PanelJump {
 public:
  static constexpr int frames_apart = 8;

  // Called once a frame with that frame's panels; true in the frame the jump lands.
  bool landed(const PanelInput& panels) {
    ++frames_since_press_;
    const bool left = panels.pressed(Panel::down_left), right = panels.pressed(Panel::down_right);
    const bool together =
        (left && right) || (frames_since_press_ <= frames_apart &&
                            ((left && panels.held(Panel::down_right)) || (right && panels.held(Panel::down_left))));
    if (left || right) frames_since_press_ = 0;
    return together;
  }

 private:
  int frames_since_press_ = 1000;
};

}  // namespace selection

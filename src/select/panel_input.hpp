#pragma once
// The panels as the song selection reads them. Every object of the selection asks this one
// object what the five panels did in this frame, whichever device pressed them: the game's
// panels of either pad (keys, mat and controller buttons as the player mapped them), the
// arrow keys, Enter and Escape, and the four corner regions of the touch screen (or the
// mouse), which play the corner panels.
#include <array>

#include "game/game_object.hpp"

namespace selection {

// The five panels, numbered as the pads are: 1 down-left, 2 up-left, 3 centre, 4 up-right,
// 5 down-right.
enum class Panel { down_left = 1, up_left = 2, centre = 3, up_right = 4, down_right = 5 };

class PanelInput : public game::GameObject {
 public:
  void create() override;
  void on_destroy() override;
  // Read before any other object's step, so all of them see the same frame.
  void begin_step() override;

  bool pressed(Panel panel) const { return pressed_[index(panel)]; }
  bool held(Panel panel) const { return held_[index(panel)]; }
  bool released(Panel panel) const { return released_[index(panel)]; }
  // Either upper panel, or Escape: back.
  bool back_pressed() const { return pressed(Panel::up_left) || pressed(Panel::up_right); }
  // The first pad's centre (or Enter): the single button, the centre picture, a start tap.
  bool centre_pressed() const { return pressed(Panel::centre); }
  // The second pad's centre: the double button while browsing, a start tap.
  bool second_centre_pressed() const { return second_centre_pressed_; }

 private:
  static int index(Panel panel) { return static_cast<int>(panel); }

  std::array<bool, 6> pressed_{}, held_{}, released_{};
  bool second_centre_pressed_ = false;
  std::array<int, 4> regions_{};
};

}  // namespace selection

#pragma once
// The fields and buttons of an account screen. The finger (the mouse) presses them at
// their rectangles and they act on release; the keyboard moves a visible focus across
// them (the arrow keys to the nearest one in that direction, Tab and Shift+Tab in their
// order) and Enter acts on the focused one; a mat's down-left and down-right panels move
// as Left and Right do and its centre acts as Enter. A control made with `steps` (the
// country) takes Left and Right itself while it has the focus.
#include <vector>

#include "engine/graphics.hpp"
#include "engine/input.hpp"
#include "game/panel_input.hpp"

namespace online {

struct ControlEvent {
  int control = -1;  // the control that acted, -1 none
  int step = 0;      // -1 or 1: Left or Right on a stepping control; 0: activated
};

class Controls {
 public:
  // Adds a control; controls are numbered from 0 in the order they are added, which is
  // also the order of Tab. A control without `focusable` answers only to the finger.
  int add(engine::Rect area, bool focusable = true, bool steps = false);

  // Reads this frame's touches, keys and menu actions.
  ControlEvent update(const engine::Input& input, const game::MenuActions& menu);

  const engine::Rect& area(int control) const { return controls_.at(control).area; }
  bool pressed(int control) const { return controls_.at(control).pressed_by >= 0; }
  // The size a button is drawn at: 0.9 while pressed.
  double scale(int control) const { return pressed(control) ? 0.9 : 1; }
  int focus() const { return focus_; }
  void set_focus(int control) { focus_ = control; }
  // The focus outline, pulsing with `glow` (0 to 1).
  void draw_focus(engine::Graphics& g, double glow) const;

 private:
  struct Control {
    engine::Rect area;
    bool focusable, steps;
    long pressed_by = -1;  // the touch that went down on it
  };
  int nearest(int from, double dx, double dy) const;
  int next_in_order(int from, int direction) const;

  std::vector<Control> controls_;
  int focus_ = 0;
};

}  // namespace online

#pragma once
// The buttons and fields of a menu screen (settings, accounts), played by touch, keyboard,
// mat or controller alike. A touch presses a control and it acts when the touch is let go
// inside it. The keyboard moves a visible focus across the controls: the arrow keys to the
// nearest one in their direction, Tab and Shift+Tab in their order; Enter or Space acts on
// the focused one. A mat's down-left and down-right panels move as Left and Right do (and
// where nothing lies that way, walk the controls in their order, since a mat has no up and
// down); its centre panel acts as Enter. A control made with `steps` (a choice such as the
// country) takes Left and Right itself while it has the focus.
#include <vector>

#include "engine/graphics.hpp"
#include "engine/input.hpp"
#include "game/panel_input.hpp"

namespace ui {

struct ControlEvent {
  int control = -1;  // the control that acted, -1 none
  int step = 0;      // -1 or 1: Left or Right on a stepping control; 0: activated
};

class ScreenControls {
 public:
  ScreenControls() = default;
  // One focusable control at each area, numbered in their order.
  explicit ScreenControls(const std::vector<engine::Rect>& areas);

  // Adds a control; controls are numbered from 0 in the order they are added, which is
  // also the order of Tab. A control without `focusable` answers only to the finger.
  int add(engine::Rect area, bool focusable = true, bool steps = false);

  // Reads this frame's touches, keys and menu actions.
  ControlEvent update(const engine::Input& input, const game::MenuActions& menu);
  // Whether Tab, Shift+Tab and Space work the controls (they do unless turned off): off on
  // a screen where any key may be a panel's that only tests.
  void take_tab_and_space(bool take) { tab_and_space_ = take; }

  const engine::Rect& area(int control) const { return controls_.at(static_cast<std::size_t>(control)).area; }
  int count() const { return static_cast<int>(controls_.size()); }
  // A touch holds the control down now.
  bool pressed(int control) const { return controls_.at(static_cast<std::size_t>(control)).pressed_by >= 0; }
  // The size a control is drawn at: 0.9 while pressed.
  double scale(int control) const { return pressed(control) ? 0.9 : 1; }
  int focus() const { return focus_; }
  void set_focus(int control) { focus_ = control; }
  // The focus outline around the focused control, pulsing with `glow` (0 to 1), in the
  // colour that stands out on the screen's pictures.
  void draw_focus(engine::Graphics& g, double glow, engine::Color colour) const;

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
  bool tab_and_space_ = true;
};

// The outline the keyboard's focus draws around a rectangle, pulsing with `glow`.
void draw_focus_outline(engine::Graphics& g, const engine::Rect& area, double glow, engine::Color colour);

}  // namespace ui

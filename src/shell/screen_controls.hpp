#pragma once
// The buttons of a settings screen, played by touch, keyboard or mat alike: a touch presses
// a control and acts when it is let go inside it; the arrow keys (and the down-left and
// down-right panels) move a visible focus to the nearest control in their direction, or
// to the one before or after it when none lies that way, and Enter (the centre panel)
// acts on it.
#include <string_view>
#include <vector>

#include "engine/graphics.hpp"
#include "engine/input.hpp"
#include "game/panel_input.hpp"

namespace shell {

class ScreenControls {
 public:
  explicit ScreenControls(std::vector<engine::Rect> areas) : areas_(std::move(areas)) {}

  // Reads this frame's touches and menu actions; the control that acts now, or -1.
  int update(const engine::Input& input, const game::MenuActions& menu);

  int focus() const { return focus_; }
  void set_focus(int control) { focus_ = control; }
  // The control a touch holds down now, or -1 (it is drawn shrunk).
  int pressed() const { return pressed_; }
  double scale(int control) const { return control == pressed_ ? 0.9 : 1; }
  const engine::Rect& area(int control) const { return areas_[control]; }
  int count() const { return int(areas_.size()); }

  // The focus outline around the focused control, pulsing with `glow` (0 to 1).
  void draw_focus(engine::Graphics& g, double glow) const;

 private:
  int nearest(int dx, int dy) const;

  std::vector<engine::Rect> areas_;
  int focus_ = 0;
  int pressed_ = -1;
  long touch_ = 0;
};

// The outline the keyboard's focus draws around a rectangle on every settings screen.
void draw_focus_outline(engine::Graphics& g, const engine::Rect& area, double glow);

// The colours of the settings screens' drawn boxes, after the game's pictures.
namespace colours {
inline constexpr engine::Color box = engine::Color::rgb(0x141a3c), cyan = engine::Color::rgb(0x5ff2ff),
                               magenta = engine::Color::rgb(0xff4fd8), gold = engine::Color::rgb(0xffd24a),
                               dim = engine::Color::rgb(0x5a6488);
}

// A box with a centred label, drawn at `scale` around its centre (0.9 while pressed).
void draw_labelled_box(engine::Graphics& g, const engine::Font& font, const engine::Rect& area, std::string_view label,
                       engine::Color outline, double scale = 1, double alpha = 1);

}  // namespace shell

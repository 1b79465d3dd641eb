#pragma once
// The frame shared by the menu, credits, ranking, account and settings screens: the
// hexagon background with its pulsing glow layer, and the top and bottom bars that slide
// in, with the screen's title picture riding on the top bar.
#include <string>

#include "game/game_object.hpp"

namespace ui {

// A value that swings between two limits by a fixed amount per frame, turning back each
// time it leaves them (opacities, the breathing scale of pictures).
struct Pulse {
  double value, speed, low, high;
  void step() {
    value += speed;
    if (value > high || value < low) speed = -speed;
  }
  // Clamped to the limits, for drawing.
  double shown() const { return value < low ? low : value > high ? high : value; }
};

// Frames of the title picture `shell_titles`.
namespace titles {
inline constexpr int none = -1, credits = 0, main_menu = 1, profile = 2, login = 3, ranking = 4, register_ = 5;
}

// The background picture (full screen) with the hexagons' glow over it at the given opacity.
void draw_glowing_background(engine::Engine& engine, engine::Graphics& g, const std::string& background, double glow);

class ScreenFrame : public game::GameObject {
 public:
  // `background`: the picture role of the background; `glow`: with the pulsing glow layer.
  explicit ScreenFrame(int title = titles::none, std::string background = "bg_hexagons", bool glow = true);

  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;          // background and glow, under the screen
  void draw_overlay(engine::Graphics& g) override;  // the bars and title, over it

  // Opacity of the glow layer, which other pictures of the screen pulse with.
  double glow_alpha() const { return glow_.shown(); }
  double top_bar_y() const { return top_y_; }
  double bottom_bar_y() const { return bottom_y_; }
  bool bars_in_place() const;

 private:
  int title_;
  std::string background_;
  bool with_glow_;
  Pulse glow_{0, 0.02, 0, 1};
  double top_y_ = -20, bottom_y_ = 559;
};

}  // namespace ui

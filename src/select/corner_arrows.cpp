/*
 * Flies an arrow for each of four panels to its corner, at most 23 pixels a step, and draws it at
 * 0.8 of its size while its panel is held.
 */
#include "select/corner_arrows.hpp"

#include <cmath>

#include "engine/engine.hpp"
#include "select/panel_input.hpp"

namespace selection {
namespace {

struct Arrow {
  double x, y;
  const char* picture;
  Panel panel;
};
constexpr Arrow arrows[4] = {
    {53, 486, "select_arrow_down_left", Panel::down_left},
    {906, 486, "select_arrow_down_right", Panel::down_right},
    {53, 53, "select_arrow_up_left", Panel::up_left},
    {906, 53, "select_arrow_up_right", Panel::up_right},
};
constexpr double fly_speed = 23;

}  // namespace

void CornerArrows::step() {
  for (int i = 0; i < 4; ++i) {
    const double dx = arrows[i].x - x_[i], dy = arrows[i].y - y_[i];
    const double distance = std::hypot(dx, dy);
    // Lands exactly instead of overshooting, and keeps the division below from meeting a distance
    // of 0. From 50 pixels away the distance goes 50, 27, 4, 0.
    if (distance <= fly_speed) {
      x_[i] = arrows[i].x;
      y_[i] = arrows[i].y;
    } else {
      x_[i] += dx / distance * fly_speed;
      y_[i] += dy / distance * fly_speed;
    }
  }
}

void CornerArrows::draw_overlay(engine::Graphics& g) {
  const PanelInput* panels = screen().find<PanelInput>();
  for (int i = 0; i < 4; ++i) {
    g.draw_sprite(engine().sprite(arrows[i].picture), 0, x_[i], y_[i], {.xscale = scale_[i], .yscale = scale_[i]});
    // Updated after drawing: the press shows one frame later.
    scale_[i] = panels && panels->held(arrows[i].panel) ? 0.8 : 1;
  }
}

}  // namespace selection

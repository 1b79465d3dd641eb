#include "ui/screen_frame.hpp"

#include <algorithm>

#include "engine/engine.hpp"

namespace ui {
namespace {
constexpr double top_in_place = 19, bottom_in_place = 520;
}

ScreenFrame::ScreenFrame(int title, std::string background, bool glow)
    : title_(title), background_(std::move(background)), with_glow_(glow) {}

void ScreenFrame::create() { set_layer(-100); }  // under everything the screen draws

void ScreenFrame::step() {
  glow_.step();
  top_y_ = std::min(top_in_place, top_y_ + 1);
  bottom_y_ = std::max(bottom_in_place, bottom_y_ - 1);
}

bool ScreenFrame::bars_in_place() const { return top_y_ == top_in_place && bottom_y_ == bottom_in_place; }

void ScreenFrame::draw(engine::Graphics& g) {
  g.draw_sprite(engine().sprite(background_), 0, 480, 270);
  if (with_glow_) g.draw_sprite(engine().sprite("bg_hexagons_glow"), 0, 480, 270, {.alpha = glow_alpha()});
}

void ScreenFrame::draw_overlay(engine::Graphics& g) {
  g.draw_sprite(engine().sprite("shell_top_bar"), 0, 480, top_y_);
  g.draw_sprite(engine().sprite("shell_bottom_bar"), 0, 480, bottom_y_);
  if (title_ != titles::none) g.draw_sprite(engine().sprite("shell_titles"), title_, 20, top_y_);
}

}  // namespace ui

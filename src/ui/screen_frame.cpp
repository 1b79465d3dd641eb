#include "ui/screen_frame.hpp"

#include <algorithm>

#include "engine/engine.hpp"

namespace ui {
namespace {
constexpr double top_in_place = 19, bottom_in_place = 520;
}

void draw_glowing_background(engine::Engine& engine, engine::Graphics& g, const std::string& background, double glow) {
  g.draw_sprite(engine.sprite(background), 0, 480, 270);
  // The glow at an opacity over the background looks as the background lit by the whole
  // glow does at that opacity over it, which is a plain blend of an opaque picture instead
  // of one with a transparency of its own.
  if (glow > 0) g.draw_sprite(engine.layered_sprite(background, "bg_hexagons_glow"), 0, 480, 270, {.alpha = glow});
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
  draw_glowing_background(engine(), g, background_, with_glow_ ? glow_alpha() : 0);
}

void ScreenFrame::draw_overlay(engine::Graphics& g) {
  g.draw_sprite(engine().sprite("shell_top_bar"), 0, 480, top_y_);
  g.draw_sprite(engine().sprite("shell_bottom_bar"), 0, 480, bottom_y_);
  if (title_ != titles::none) g.draw_sprite(engine().sprite("shell_titles"), title_, 20, top_y_);
}

}  // namespace ui

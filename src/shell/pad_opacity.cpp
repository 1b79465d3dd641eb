/*
 * Keeps the slider's position and the pad opacity setting in step: touches and keys both end in
 * move_slider_to(), which writes the setting in memory at once, so the preview follows. The file
 * is written only when Back leaves the screen. Touches are read before keys, so a key step starts
 * from where a touch has just put the slider.
 */
#include "shell/pad_opacity.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"
#include "game/settings_file.hpp"
#include "shell/settings_boxes.hpp"
#include "ui/screen_controls.hpp"

namespace shell {
namespace {

constexpr double limit_inset = 30;  // the slider stops this far inside the bar's ends
constexpr int repeat_after = 20, repeat_every = 3;
constexpr double key_step = 5;  // percent

}  // namespace

// The bar's picture must be wider than 60 pixels: move_slider_to() divides by right_ - left_, and
// std::clamp needs its limits in order.
void PadOpacity::create() {
  const engine::Sprite& bar = engine().sprite("settings_opacity_bar");
  left_ = bar_x - bar.frame_width() / 2.0 + limit_inset;
  right_ = bar_x + bar.frame_width() / 2.0 - limit_inset;
  slider_x_ = left_ + game().settings.pad_opacity * (right_ - left_);
}

// The opacity is the slider's place as a whole percentage.
void PadOpacity::move_slider_to(double x) {
  // The slider keeps its exact place while only the setting is rounded: 131 pixels along a
  // 400-pixel track is 32.75, stored as 0.33.
  slider_x_ = std::clamp(x, left_, right_);
  const double percent = std::round((slider_x_ - left_) / (right_ - left_) * 100);
  game().settings.pad_opacity = percent / 100;
}

void PadOpacity::step() {
  if (left_screen_) return;
  if (game().panels.menu().back) {
    left_screen_ = true;
    // A failed write does not hold the player here; the chosen value stays in the settings in
    // memory.
    if (!game::write_pad_opacity(game())) game().device.show_toast("Your settings could not be saved.");
    engine().goto_screen(game::screens::settings);
    return;
  }
  read_touches();
  read_keys();
}

void PadOpacity::read_touches() {
  const engine::Sprite& slider = engine().sprite("settings_opacity_slider");
  const engine::Rect slider_area{slider_x_ - slider.frame_width() / 2.0, bar_y - slider.frame_height() / 2.0,
                                 slider_x_ + slider.frame_width() / 2.0, bar_y + slider.frame_height() / 2.0};
  const double bar_half_height = engine().sprite("settings_opacity_bar").frame_height() / 2.0;
  for (const engine::Touch& t : engine().input().touches()) {
    if (t.pressed && !grabbed_) {
      if (slider_area.contains(t.x, t.y)) {
        grabbed_ = true;
        // Keeps the grabbed point under the finger: a slider at 300 pressed at 310 gives -10, so a
        // finger at 350 puts it at 340.
        grab_offset_ = slider_x_ - t.x;
      } else if (t.x >= left_ && t.x <= right_ && std::abs(t.y - bar_y) <= bar_half_height) {
        // A press on the bar puts the slider there, and it follows from there on.
        grabbed_ = true;
        grab_offset_ = 0;
        move_slider_to(t.x);
      }
      if (grabbed_) grab_touch_ = t.id;
    } else if (grabbed_ && t.id == grab_touch_) {
      move_slider_to(t.x + grab_offset_);
    }
    // Outside the chain above, so a press released in the same frame also lets go.
    if (t.released && t.id == grab_touch_) grabbed_ = false;
  }
}

// A fresh press steps at once and sets the count to 1. Holding repeats at counts 20, 23, 26 and so
// on; Left and Right held together cancel out and clear the count.
void PadOpacity::read_keys() {
  const engine::Input& in = engine().input();
  const game::PanelInput& panels = game().panels;
  int step = (panels.menu().next ? 1 : 0) - (panels.menu().previous ? 1 : 0);
  const bool right_held = in.key_down(engine::keys::right) || panels.held(5) || panels.held(10);
  const bool left_held = in.key_down(engine::keys::left) || panels.held(1) || panels.held(6);
  if (step != 0) {
    held_frames_ = 1;
  } else if (const int held = (right_held ? 1 : 0) - (left_held ? 1 : 0); held != 0) {
    ++held_frames_;
    // The first test is needed as well as the remainder: a count of 17 would give -3 % 3, which is
    // also 0.
    if (held_frames_ >= repeat_after && (held_frames_ - repeat_after) % repeat_every == 0) step = held;
  } else {
    held_frames_ = 0;
  }
  if (step == 0) return;
  // Keys move in steps of 5 %, from wherever a touch left the slider to the next step.
  const double now = std::round(game().settings.pad_opacity * 100);
  // From 43, right goes to 45 and left to 40; from 45, to 50 and 40. Past the ends, 105 or -5 is
  // clamped below.
  const double percent = step > 0 ? (std::floor(now / key_step) + 1) * key_step : (std::ceil(now / key_step) - 1) * key_step;
  move_slider_to(left_ + std::clamp(percent, 0.0, 100.0) / 100 * (right_ - left_));
}

void PadOpacity::draw(engine::Graphics& g) {
  const double opacity = game().settings.pad_opacity;
  g.draw_text(engine().font("font_heading"), 480, 110, "Pad opacity", engine::HAlign::center, engine::VAlign::middle);
  g.draw_sprite(engine().sprite("settings_opacity_bar"), 0, bar_x, bar_y);
  g.draw_sprite(engine().sprite("settings_opacity_slider"), 0, slider_x_, bar_y);
  const std::string percent = std::to_string(int(std::round(opacity * 100))) + "%";
  g.draw_text(engine().font("font_text_bold"), 480, 195, percent, engine::HAlign::center, engine::VAlign::middle);
  ui::draw_focus_outline(g, {bar_x - 262, bar_y - 32, bar_x + 262, bar_y + 32}, 1, colours::cyan);
  g.draw_sprite(engine().sprite("pad_center"), 0, 480, 370, {.alpha = opacity});
  g.draw_text(engine().font("font_small"), 480, 484,
              engine().host().has_touch_screen() ? "Drag the slider; Back goes back"
                                                 : "Left and Right move the slider, Escape goes back",
              engine::HAlign::center, engine::VAlign::middle, engine::white, 0.7);
}

}  // namespace shell

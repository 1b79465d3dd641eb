/*
 * Animates a three-slot carousel over an entry index that outlives the screen in game().selection
 * and wraps at both ends. Each step() advances the opening and any running slide first, then reads
 * touches and keys, so input meets settled state. A slide changes only positions and opacities;
 * the index moves on when the slide arrives, at which moment the slots snap back to rest. Once
 * left_ is set no more input is read, which keeps a second screen change from being requested.
 */
#include "shell/main_menu.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.hpp"

namespace shell {
namespace {

constexpr double left_x = 145, centre_x = 640, right_x = 1135, entry_y = 270;
constexpr double slide_speed = 26, fade_speed = 0.1;
constexpr double band_in_place = 191, character_in_place = 207;
constexpr int double_tap_frames = 18;  // 0.3 seconds
constexpr engine::Rect tap_area{420, 230, 850, 310};
constexpr engine::Rect credits_area{850, 460, 950, 496};
constexpr const char* entry_pictures[menu_entries] = {"menu_entry_play", "menu_entry_ranking", "menu_entry_profile",
                                                      "menu_entry_settings", "menu_entry_how_to_play"};

// The inner sum makes negatives positive before the second remainder: -1 % 5 is -1 in C++, plus 5
// is 4, the last entry. 5 wraps to 0.
int wrap_entry(int entry) { return (entry % menu_entries + menu_entries) % menu_entries; }

// A finished swipe: 1 moves to the next entry (a swipe to the left), -1 to the previous
// one (to the right), 0 does nothing (too slow, or vertical).
int swipe_move(double x0, double y0, double x1, double y1, int frames) {
  // A press let go in its own frame has counted no frames, and would divide by zero below.
  if (frames <= 0) return 0;
  double dx = x1 - x0, dy = y1 - y0;
  // The average speed along the straight line from press to release, in pixels a frame: 100 pixels
  // in 20 frames is 5 and passes, 80 in 20 is 4 and does not.
  if (std::hypot(dx, dy) / frames <= 4.5) return 0;
  // Degrees counterclockwise from the right; the screen's y grows downward.
  double direction = std::atan2(-dy, dx) * 180 / std::numbers::pi;
  // atan2 gives -180 to 180, so a swipe right and slightly down, say -11, becomes 349 and falls in
  // the right-hand sector. Exactly 45 or 315 belongs to no sector.
  if (direction < 0) direction += 360;
  if (direction > 315 || direction < 45) return -1;
  if (direction > 135 && direction < 225) return 1;
  return 0;
}

}  // namespace

void MainMenu::create() {
  frame_ = screen().find<ui::ScreenFrame>();
  game::Selection& s = game().selection;
  // -1 stands for the main menu itself in the loading screen's routes, so entering it would lead
  // back here. Other values stay, and the carousel opens on them.
  if (s.menu_entry == -1) s.menu_entry = 0;
  rest_carousel();
  // Must follow rest_carousel(), which sets this opacity to 1.
  alpha_[1] = 0;  // the current entry fades in with the opening
  engine().audio().play_music(engine().assets().sound_path("music_menu"), true);
  if (game().online) game().online->check_news(screen());
}

// Also ends a slide: called together with the index change, it puts the arriving picture in the
// centre slot at the very place it had reached, so nothing jumps.
void MainMenu::rest_carousel() {
  move_ = 0;
  x_ = {left_x, centre_x, right_x};
  alpha_ = {0, 1, 0};
}

void MainMenu::step() {
  entry_scale_.step();
  run_intro();
  if (move_ != 0) run_move();
  if (left_) return;
  read_touches();
  // read_touches() may just have left the screen; a key in the same frame must not choose another
  // one.
  if (!left_) read_keys();
}

// The band needs 32 frames for its 383 pixels at 12 a frame; only then do the character and the
// current entry appear. std::min lands on the limit exactly, so the comparison below is reliable.
void MainMenu::run_intro() {
  band_x_ = std::min(band_in_place, band_x_ + 12);
  if (band_x_ < band_in_place) return;
  character_x_ = std::min(character_in_place, character_x_ + 5);
  character_alpha_ = std::min(1.0, character_alpha_ + 0.05);
  // During a slide run_move() owns this opacity; raising it here would work against the fade-out.
  if (move_ == 0) alpha_[1] = std::min(1.0, alpha_[1] + 0.04);
}

// Direction 0 is a swipe that did not count, so callers can pass swipe_move()'s result straight
// in.
bool MainMenu::start_move(int direction) {
  if (move_ != 0 || direction == 0) return false;
  move_ = direction;
  game().selection.show_menu_hint = false;
  engine().play_sound("cue_change");
  return true;
}

// Position alone decides the end: 495 pixels at 26 a frame take 20 frames, while the fades finish
// after about half of that.
void MainMenu::run_move() {
  int& menu_select = game().selection.menu_entry;
  if (move_ > 0) {
    x_[1] = std::max(left_x, x_[1] - slide_speed);
    x_[2] = std::max(centre_x, x_[2] - slide_speed);
    alpha_[1] = std::max(0.0, alpha_[1] - fade_speed);
    alpha_[2] = std::min(1.0, alpha_[2] + fade_speed);
    if (x_[1] <= left_x) {
      menu_select = wrap_entry(menu_select + 1);
      rest_carousel();
    }
  } else {
    x_[1] = std::min(right_x, x_[1] + slide_speed);
    x_[0] = std::min(centre_x, x_[0] + slide_speed);
    alpha_[1] = std::max(0.0, alpha_[1] - fade_speed);
    alpha_[0] = std::min(1.0, alpha_[0] + fade_speed);
    if (x_[1] >= right_x) {
      menu_select = wrap_entry(menu_select - 1);
      rest_carousel();
    }
  }
}

void MainMenu::read_touches() {
  for (const engine::Touch& t : engine().input().touches()) {
    if (t.pressed) {
      // A second finger does not take over a swipe already being followed.
      if (!swiping_) {
        swiping_ = true;
        swipe_touch_ = t.id;
        swipe_x0_ = swipe_x_ = t.x;
        swipe_y0_ = swipe_y_ = t.y;
        swipe_frames_ = 0;
      }
      if (tap_area.contains(t.x, t.y)) {
        // The first tap opens a window of 18 frames and a later tap does not extend it. During a
        // slide the second tap is ignored, since the index still names the old entry.
        if (!armed_) {
          armed_ = true;
          disarm_timer_.start(double_tap_frames);
        } else if (move_ == 0) {
          enter();
          return;
        }
      }
      if (credits_area.contains(t.x, t.y)) {
        credits_pressed_ = true;
        credits_touch_ = t.id;
      }
    } else if (swiping_ && t.id == swipe_touch_) {
      ++swipe_frames_;
      swipe_x_ = t.x;
      swipe_y_ = t.y;
    }
    // Tested apart from the press, because one touch can be pressed and released within the same
    // frame.
    if (!t.released) continue;
    if (swiping_ && t.id == swipe_touch_) {
      swiping_ = false;
      start_move(swipe_move(swipe_x0_, swipe_y0_, swipe_x_, swipe_y_, swipe_frames_));
    }
    // Letting go outside the button cancels it. Unlike enter(), leaving for the credits does not
    // stop the audio.
    if (credits_pressed_ && t.id == credits_touch_) {
      credits_pressed_ = false;
      if (credits_area.contains(t.x, t.y)) {
        left_ = true;
        engine().goto_screen(game::screens::credits);
        return;
      }
    }
  }
}

void MainMenu::read_keys() {
  const game::MenuActions& in = game().panels.menu();
  if (in.next) {
    credits_focused_ = false;
    start_move(-1);
  } else if (in.previous) {
    credits_focused_ = false;
    start_move(1);
  } else if (in.down) {
    credits_focused_ = true;
  } else if (in.up) {
    credits_focused_ = false;
  } else if (in.back) {
    left_ = true;
    engine().audio().stop_all();
    engine().play_sound("cue_back");
    engine().goto_screen(game::screens::title);
  } else if (in.enter) {
    if (credits_focused_) {
      left_ = true;
      engine().goto_screen(game::screens::credits);
    } else if (move_ == 0) {
      enter();
    }
  }
}

// Callers check that no slide runs, so menu_entry is the entry in the centre. The audio is stopped
// before the confirmation cue, or the cue would be cut off with the music.
void MainMenu::enter() {
  left_ = true;
  engine().audio().stop_all();
  engine().play_sound("cue_confirmation");
  game().selection.show_menu_hint = false;
  engine().goto_screen(game::screens::loading);
}

void MainMenu::draw(engine::Graphics& g) {
  const double glow = frame_ ? frame_->glow_alpha() : 1;
  g.draw_sprite(engine().sprite("menu_band"), 0, band_x_, 270);
  g.draw_sprite(engine().sprite("menu_character"), 0, character_x_, 270, {.alpha = character_alpha_});
  if (character_alpha_ >= 1) g.draw_sprite(engine().sprite("menu_character_glow"), 0, 137, 270, {.alpha = glow});

  const int current = game().selection.menu_entry;
  const double s = entry_scale_.shown();
  for (int slot = 0; slot < 3; ++slot) {
    if (alpha_[slot] <= 0) continue;
    // Slots 0, 1 and 2 show the entries at -1, 0 and +1 from the current one: with current 0, slot
    // 0 shows entry 4.
    g.draw_sprite(engine().sprite(entry_pictures[wrap_entry(current + slot - 1)]), 0, x_[slot], entry_y,
                  {.xscale = s, .yscale = s, .alpha = alpha_[slot]});
  }

  const engine::Sprite& button = engine().sprite("menu_credits_button");
  const double b = credits_pressed_ ? 0.9 : 1;
  g.draw_sprite(button, 0, 900, 478, {.xscale = b, .yscale = b});
  if (credits_focused_) {
    // The keyboard's focus: the button lit, in a pulsing outline.
    g.set_blend(engine::Blend::additive);
    g.draw_sprite(button, 0, 900, 478, {.xscale = b, .yscale = b, .alpha = 0.6});
    // Without this reset the outline and the hint would be drawn additively too.
    g.set_blend(engine::Blend::normal);
    g.draw_rect_outline({credits_area.x1 - 3, credits_area.y1 - 3, credits_area.x2 + 3, credits_area.y2 + 3},
                        engine::white, 0.5 + glow / 2);
  }

  if (game().selection.show_menu_hint) {
    const char* hint = engine().host().has_touch_screen() ? "Double tap to enter, or swipe to change the option."
                                                          : "Press Enter to open, or the arrow keys to choose.";
    g.draw_text(engine().font("font_text"), 610, 360, hint, engine::HAlign::center, engine::VAlign::middle,
                engine::white, glow);
  }
}

}  // namespace shell

/*
 * Turns touches and menu actions into the index of the control that acts. A touch takes
 * precedence: it moves the focus when pressed, and a release inside the same control returns
 * before the menu actions are read. The list of areas must not be empty, since the focus indexes
 * it unchecked.
 */
#include "shell/screen_controls.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace shell {

int ScreenControls::update(const engine::Input& input, const game::MenuActions& menu) {
  for (const engine::Touch& t : input.touches()) {
    // One touch at a time holds a control; other presses are ignored until it is let go.
    if (t.pressed && pressed_ < 0) {
      for (int i = 0; i < count(); ++i) {
        if (areas_[i].contains(t.x, t.y)) {
          pressed_ = i;
          touch_ = t.id;
          focus_ = i;
        }
      }
    }
    if (t.released && pressed_ >= 0 && t.id == touch_) {
      const int control = pressed_;
      // Cleared before the area test, so a release outside cancels the press.
      pressed_ = -1;
      if (areas_[control].contains(t.x, t.y)) return control;
    }
  }
  if (menu.enter) return focus_;
  const int dx = menu.previous ? -1 : menu.next ? 1 : 0;
  const int dy = menu.up ? -1 : menu.down ? 1 : 0;
  if (dx != 0 || dy != 0) {
    const int next = nearest(dx, dy);
    if (next >= 0) {
      focus_ = next;
    } else if (dx != 0) {
      // A mat has no up and down: its two lower panels walk the controls in their order.
      focus_ = std::clamp(focus_ + dx, 0, count() - 1);
    }
  }
  return -1;
}

// The control whose centre lies ahead in the direction, preferring the ones straight
// ahead: a step sideways counts three times a step forward.
int ScreenControls::nearest(int dx, int dy) const {
  const engine::Rect& from = areas_[focus_];
  const double fx = (from.x1 + from.x2) / 2, fy = (from.y1 + from.y2) / 2;
  int best = -1;
  double best_score = std::numeric_limits<double>::max();
  for (int i = 0; i < count(); ++i) {
    if (i == focus_) continue;
    const double cx = (areas_[i].x1 + areas_[i].x2) / 2 - fx, cy = (areas_[i].y1 + areas_[i].y2) / 2 - fy;
    const double ahead = cx * dx + cy * dy, aside = std::abs(cx * dy) + std::abs(cy * dx);
    // Skips controls behind or level with the focus. Going right, one 100 ahead and 10 aside
    // scores 130 and beats one 60 ahead and 40 aside, which scores 180.
    if (ahead <= 1) continue;
    const double score = ahead + 3 * aside;
    if (score < best_score) {
      best_score = score;
      best = i;
    }
  }
  return best;
}

void ScreenControls::draw_focus(engine::Graphics& g, double glow) const {
  if (focus_ >= 0 && focus_ < count()) draw_focus_outline(g, areas_[focus_], glow);
}

void draw_focus_outline(engine::Graphics& g, const engine::Rect& area, double glow) {
  // Three nested outlines make a soft edge: at full glow the middle one has opacity 1 and its
  // neighbours 0.5; at glow 0 they have 0.5 and 0.25.
  for (int ring = 2; ring <= 4; ++ring) {
    g.draw_rect_outline({area.x1 - ring, area.y1 - ring, area.x2 + ring, area.y2 + ring}, colours::cyan,
                        (0.5 + glow / 2) * (ring == 3 ? 1 : 0.5));
  }
}

void draw_labelled_box(engine::Graphics& g, const engine::Font& font, const engine::Rect& area, std::string_view label,
                       engine::Color outline, double scale, double alpha) {
  const double cx = (area.x1 + area.x2) / 2, cy = (area.y1 + area.y2) / 2;
  // Scaling the half sizes keeps the box centred: 100 wide at 0.9 reaches 45 to each side.
  const double half_w = (area.x2 - area.x1) / 2 * scale, half_h = (area.y2 - area.y1) / 2 * scale;
  const engine::Rect shown{cx - half_w, cy - half_h, cx + half_w, cy + half_h};
  g.draw_rect(shown, colours::box, 0.9);
  g.draw_rect_outline(shown, outline);
  g.draw_text(font, cx, cy, label, engine::HAlign::center, engine::VAlign::middle, engine::white, alpha, scale);
}

}  // namespace shell

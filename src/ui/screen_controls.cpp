/*
 * Turns a frame's touches, keys and menu actions into at most one event and keeps track of the
 * focus. update() serves touches first, and keys count only in a frame where no touch let go
 * inside its control. Enter or Space then acts on the focus, a stepping control takes left and
 * right for itself, and what remains moves the focus through nearest() and next_in_order().
 */
#include "ui/screen_controls.hpp"

#include <cmath>
#include <limits>

namespace ui {
namespace {

double centre_x(const engine::Rect& r) { return (r.x1 + r.x2) / 2; }
double centre_y(const engine::Rect& r) { return (r.y1 + r.y2) / 2; }

}  // namespace

ScreenControls::ScreenControls(const std::vector<engine::Rect>& areas) {
  for (const engine::Rect& area : areas) add(area);
}

int ScreenControls::add(engine::Rect area, bool focusable, bool steps) {
  controls_.push_back(Control{area, focusable, steps});
  const int index = count() - 1;
  // The focus starts at index 0, so the control must be stored before this lookup. If control 0
  // cannot take the focus, the first focusable one added gets it.
  if (!controls_[static_cast<std::size_t>(focus_)].focusable && focusable) focus_ = index;
  return index;
}

ControlEvent ScreenControls::update(const engine::Input& input, const game::MenuActions& menu) {
  ControlEvent event;
  for (const engine::Touch& touch : input.touches()) {
    if (touch.pressed) {
      // A control added later lies on the ones before it (an arrow on its choice): the
      // touch presses the top one only.
      for (int i = count() - 1; i >= 0; --i) {
        Control& c = controls_[static_cast<std::size_t>(i)];
        if (!c.area.contains(touch.x, touch.y)) continue;
        c.pressed_by = touch.id;
        if (c.focusable) focus_ = i;
        break;
      }
    }
    if (!touch.released) continue;
    // A release clears its hold wherever the finger is, or the control would stay drawn as
    // pressed. When two fingers let go in one frame, the first release inside its control wins.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
      Control& c = controls_[i];
      if (c.pressed_by != touch.id) continue;
      c.pressed_by = -1;
      if (c.area.contains(touch.x, touch.y) && event.control < 0) event.control = static_cast<int>(i);
    }
  }
  // With no controls the focus index 0 points at nothing, so the keys must not be read.
  if (event.control >= 0 || controls_.empty()) return event;

  using namespace engine::keys;
  const Control& focused = controls_[static_cast<std::size_t>(focus_)];
  if (menu.enter || (tab_and_space_ && input.key_pressed(space))) return ControlEvent{focus_, 0};
  if (focused.steps && (menu.previous || menu.next)) return ControlEvent{focus_, menu.previous ? -1 : 1};
  if (tab_and_space_ && input.key_pressed(tab)) focus_ = next_in_order(focus_, input.key_down(shift) ? -1 : 1);
  if (menu.previous || menu.next) {
    const int direction = menu.previous ? -1 : 1;
    const int beside = nearest(focus_, direction, 0);
    focus_ = beside != focus_ ? beside : next_in_order(focus_, direction);
  }
  if (menu.up) focus_ = nearest(focus_, 0, -1);
  if (menu.down) focus_ = nearest(focus_, 0, 1);
  return event;
}

// The closest control whose centre lies ahead in the direction, preferring the ones
// straight ahead: a step sideways counts three times a step forward. The same control
// when there is none.
int ScreenControls::nearest(int from, double dx, double dy) const {
  const engine::Rect& here = controls_[static_cast<std::size_t>(from)].area;
  int best = from;
  double best_distance = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (static_cast<int>(i) == from || !controls_[i].focusable) continue;
    const double x = centre_x(controls_[i].area) - centre_x(here), y = centre_y(controls_[i].area) - centre_y(here);
    const double ahead = x * dx + y * dy;
    if (ahead <= 1) continue;
    // Going right, a control 100 ahead and 20 lower scores 100 + 3 * 20 = 160 and beats one
    // straight ahead at 170.
    const double distance = ahead + 3 * std::abs(dx != 0 ? y : x);
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

int ScreenControls::next_in_order(int from, int direction) const {
  for (int step = 1; step <= count(); ++step) {
    // The remainder of a negative number is negative, hence the added count: from 0 backwards
    // among 4, (-1 % 4 + 4) % 4 = 3. The last round comes back to `from` itself.
    const int i = ((from + direction * step) % count() + count()) % count();
    if (controls_[static_cast<std::size_t>(i)].focusable) return i;
  }
  return from;
}

void ScreenControls::draw_focus(engine::Graphics& g, double glow, engine::Color colour) const {
  if (focus_ >= 0 && focus_ < count()) draw_focus_outline(g, area(focus_), glow, colour);
}

void draw_focus_outline(engine::Graphics& g, const engine::Rect& area, double glow, engine::Color colour) {
  for (int ring = 2; ring <= 4; ++ring) {
    g.draw_rect_outline({area.x1 - ring, area.y1 - ring, area.x2 + ring, area.y2 + ring}, colour,
                        (0.5 + glow / 2) * (ring == 3 ? 1 : 0.5));
  }
}

}  // namespace ui

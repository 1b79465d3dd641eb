/*
 * Turns touches, keys and menu actions into at most one ControlEvent a frame and keeps the
 * keyboard focus. Touches are read first; only when none acted does the keyboard activate, step or
 * move the focus. focus_ is an index into controls_, so the order in which controls are added
 * fixes both their numbers and the Tab order. Moves by direction compare the centres of the
 * rectangles.
 */
#include "online/controls.hpp"

#include <limits>

#include "engine/types.hpp"

namespace online {
namespace {

double centre_x(const engine::Rect& r) { return (r.x1 + r.x2) / 2; }
double centre_y(const engine::Rect& r) { return (r.y1 + r.y2) / 2; }

}  // namespace

int Controls::add(engine::Rect area, bool focusable, bool steps) {
  controls_.push_back(Control{area, focusable, steps});
  const int index = static_cast<int>(controls_.size()) - 1;
  // Focus starts at control 0; if that one takes no focus, the first focusable control added after
  // it gets it. The new control is pushed before this line, so the index is valid even for the
  // first.
  if (!controls_[static_cast<std::size_t>(focus_)].focusable && focusable) focus_ = index;
  return index;
}

ControlEvent Controls::update(const engine::Input& input, const game::MenuActions& menu) {
  ControlEvent event;
  for (const engine::Touch& touch : input.touches()) {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
      Control& c = controls_[i];
      // The press is tested before the release, so a touch that goes down and up within one frame
      // still acts.
      if (touch.pressed && c.area.contains(touch.x, touch.y)) c.pressed_by = touch.id;
      if (touch.released && c.pressed_by == touch.id) {
        // The control is let go wherever the finger lifts, but acts only when it lifts inside the
        // area. If several are released in one frame, the first one found is reported.
        c.pressed_by = -1;
        if (c.area.contains(touch.x, touch.y) && event.control < 0) {
          event.control = static_cast<int>(i);
          if (c.focusable) focus_ = event.control;
        }
      }
    }
  }
  // The empty check also guards the indexing by focus_ below.
  if (event.control >= 0 || controls_.empty()) return event;

  using namespace engine::keys;
  const Control& focused = controls_[static_cast<std::size_t>(focus_)];
  if (menu.enter || input.key_pressed(space)) return ControlEvent{focus_, 0};
  // A stepping control keeps Left and Right for itself, so the focus leaves it only by Tab, Up or
  // Down. When both are held, Left wins.
  if (focused.steps && (menu.previous || menu.next)) return ControlEvent{focus_, menu.previous ? -1 : 1};
  if (input.key_pressed(tab)) focus_ = next_in_order(focus_, input.key_down(shift) ? -1 : 1);
  // A mat has no up and down: where nothing lies to the side, its two lower panels walk the
  // controls in their order.
  if (menu.previous || menu.next) {
    const int direction = menu.previous ? -1 : 1;
    const int beside = nearest(focus_, direction, 0);
    focus_ = beside != focus_ ? beside : next_in_order(focus_, direction);
  }
  if (menu.up) focus_ = nearest(focus_, 0, -1);
  if (menu.down) focus_ = nearest(focus_, 0, 1);
  return event;
}

// The closest control whose centre lies in the direction, counting a step sideways twice
// as far as one straight ahead; the same control when there is none.
int Controls::nearest(int from, double dx, double dy) const {
  const engine::Rect& here = controls_[static_cast<std::size_t>(from)].area;
  int best = from;
  double best_distance = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (static_cast<int>(i) == from || !controls_[i].focusable) continue;
    const double x = centre_x(controls_[i].area) - centre_x(here), y = centre_y(controls_[i].area) - centre_y(here);
    const double ahead = x * dx + y * dy;
    // Leaves out controls behind and those level with this one, whose centre is not more than one
    // unit ahead.
    if (ahead <= 1) continue;
    const double aside = dx != 0 ? y : x;
    // Going right, a control 100 ahead and 60 aside scores 100 + 2 * 60 = 220 and loses to one 180
    // straight ahead. On a tie the one added first is kept.
    const double distance = ahead + 2 * (aside < 0 ? -aside : aside);
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

int Controls::next_in_order(int from, int direction) const {
  const int count = static_cast<int>(controls_.size());
  // Looks at each control once and at `from` last. With 5 controls, going back from 0 tries 4, 3,
  // 2, 1.
  for (int step = 1; step <= count; ++step) {
    const int i = ((from + direction * step) % count + count) % count;
    if (controls_[static_cast<std::size_t>(i)].focusable) return i;
  }
  return from;
}

void Controls::draw_focus(engine::Graphics& g, double glow) const {
  if (controls_.empty()) return;
  const engine::Rect& r = controls_[static_cast<std::size_t>(focus_)].area;
  // Runs from 0.55 to 1, so the outline stays visible at the pulse's lowest point.
  const double alpha = 0.55 + 0.45 * glow;
  g.draw_rect_outline({r.x1 - 4, r.y1 - 4, r.x2 + 4, r.y2 + 4}, engine::Color::rgb(0xffe14d), alpha);
  g.draw_rect_outline({r.x1 - 5, r.y1 - 5, r.x2 + 5, r.y2 + 5}, engine::Color::rgb(0xffe14d), alpha);
}

}  // namespace online

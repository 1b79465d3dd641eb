#include "select/panel_input.hpp"

#include <initializer_list>

#include "engine/engine.hpp"

namespace selection {
namespace {

// The keys of each panel. The second pad's panels act as the first pad's, except its
// centre G, which the selection reads on its own as the double button.
struct PanelKeys {
  Panel panel;
  std::initializer_list<engine::Key> keys;
};
const PanelKeys panel_keys[] = {
    {Panel::down_left, {'Z', 'V', engine::keys::left}},
    {Panel::up_left, {'Q', 'R', engine::keys::escape, engine::keys::back}},
    {Panel::centre, {'S', engine::keys::enter}},
    {Panel::up_right, {'E', 'Y'}},
    {Panel::down_right, {'C', 'N', engine::keys::right}},
};
constexpr engine::Key second_centre = 'G';

// The corner regions of the touch screen: each holds its panel's key while touched.
struct CornerRegion {
  engine::Rect area;
  engine::Key key;
};
constexpr CornerRegion corner_regions[] = {
    {{9.5, 442.5, 96.5, 529.5}, 'Z'},
    {{9.5, 9.5, 96.5, 96.5}, 'Q'},
    {{862.5, 9.5, 949.5, 96.5}, 'E'},
    {{862.5, 442.5, 949.5, 529.5}, 'C'},
};

}  // namespace

void PanelInput::create() {
  for (size_t i = 0; i < regions_.size(); ++i)
    regions_[i] = engine().input().add_touch_region(corner_regions[i].area, corner_regions[i].key);
  released_.fill(true);  // nothing is held when the screen opens
}

void PanelInput::on_destroy() {
  for (int id : regions_) engine().input().remove_touch_region(id);
}

void PanelInput::begin_step() {
  const engine::Input& in = engine().input();
  for (const PanelKeys& p : panel_keys) {
    const int i = index(p.panel);
    bool was_held = held_[i];
    pressed_[i] = held_[i] = false;
    bool any_released = false;
    for (engine::Key key : p.keys) {
      pressed_[i] = pressed_[i] || in.key_pressed(key);
      held_[i] = held_[i] || in.key_down(key);
      any_released = any_released || in.key_released(key);
    }
    // A panel counts as released when the last of its keys lets go.
    released_[i] = (was_held || any_released) && !held_[i];
  }
  second_centre_pressed_ = in.key_pressed(second_centre);
}

}  // namespace selection

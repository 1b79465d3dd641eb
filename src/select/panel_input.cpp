#include "select/panel_input.hpp"

#include <initializer_list>

#include "engine/engine.hpp"

namespace selection {
namespace {

// The menu keys beside each panel. The second pad's panels act as the first pad's, except
// its centre, which the selection reads on its own as the double button.
struct PanelKeys {
  Panel panel;
  std::initializer_list<engine::Key> keys;
};
const PanelKeys menu_keys[] = {
    {Panel::down_left, {engine::keys::left}},   {Panel::up_left, {engine::keys::escape, engine::keys::back}},
    {Panel::centre, {engine::keys::enter}},     {Panel::up_right, {}},
    {Panel::down_right, {engine::keys::right}},
};
constexpr int second_pad = 5;  // add to a first pad's panel for the second pad's

// The corner regions of the touch screen: each plays its panel while touched.
struct CornerRegion {
  engine::Rect area;
  Panel panel;
};
constexpr CornerRegion corner_regions[] = {
    {{9.5, 442.5, 96.5, 529.5}, Panel::down_left},
    {{9.5, 9.5, 96.5, 96.5}, Panel::up_left},
    {{862.5, 9.5, 949.5, 96.5}, Panel::up_right},
    {{862.5, 442.5, 949.5, 529.5}, Panel::down_right},
};

}  // namespace

void PanelInput::create() {
  for (size_t i = 0; i < regions_.size(); ++i)
    regions_[i] = engine().input().add_touch_region(corner_regions[i].area, index(corner_regions[i].panel));
  released_.fill(true);  // nothing is held when the screen opens
}

void PanelInput::on_destroy() {
  for (int id : regions_) engine().input().remove_touch_region(id);
}

void PanelInput::begin_step() {
  const engine::Input& in = engine().input();
  const game::PanelInput& panels = game().panels;
  for (const PanelKeys& p : menu_keys) {
    const int i = index(p.panel);
    const bool second = p.panel != Panel::centre;
    const bool was_held = held_[i];
    pressed_[i] = panels.pressed(i) || (second && panels.pressed(i + second_pad));
    held_[i] = panels.held(i) || (second && panels.held(i + second_pad));
    bool any_released = panels.released(i) || (second && panels.released(i + second_pad));
    for (engine::Key key : p.keys) {
      pressed_[i] = pressed_[i] || in.key_pressed(key);
      held_[i] = held_[i] || in.key_down(key);
      any_released = any_released || in.key_released(key);
    }
    // A panel counts as released when the last of its keys lets go.
    released_[i] = (was_held || any_released) && !held_[i];
  }
  second_centre_pressed_ = panels.pressed(index(Panel::centre) + second_pad);
}

}  // namespace selection

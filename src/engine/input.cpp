#include "engine/input.hpp"

#include <algorithm>
#include <string>

namespace engine {

bool Input::any_key_pressed() const {
  return std::any_of(pressed_.begin(), pressed_.end(), [](bool p) { return p; });
}

bool Input::any_touch_pressed() const {
  return std::any_of(touches_.begin(), touches_.end(), [](const Touch& t) { return t.pressed; });
}

bool Input::any_touch_released() const {
  return std::any_of(touches_.begin(), touches_.end(), [](const Touch& t) { return t.released; });
}

int Input::add_touch_region(Rect area, Key key) {
  regions_.push_back({next_region_, area, key});
  return next_region_++;
}

void Input::remove_touch_region(int id) {
  std::erase_if(regions_, [id](const Region& r) { return r.id == id; });
}

void Input::clear_touch_regions() { regions_.clear(); }

void Input::begin_frame() {
  std::erase_if(touches_, [](const Touch& t) { return t.released; });
  for (Touch& t : touches_) t.pressed = false;
  went_down_.fill(false);
  went_up_.fill(false);
  typed_.clear();
  other_button_pressed_ = false;
  button_pressed_ = -1;
}

void Input::host_key(Key key, bool down) {
  if (!valid(key) || keyboard_[key] == down) return;
  keyboard_[key] = down;
  (down ? went_down_ : went_up_)[key] = true;
}

void Input::host_button(int button, bool down) {
  if (down && button_pressed_ < 0) button_pressed_ = button;
  auto it = button_map_.find(button);
  if (it == button_map_.end() || !valid(it->second)) return;
  Key key = it->second;
  buttons_[key] = std::max(0, buttons_[key] + (down ? 1 : -1));
  (down ? went_down_ : went_up_)[key] = true;
}

void Input::host_touch_down(long id, double x, double y) {
  host_touch_up(id, x, y);  // a lost release must not leave a ghost finger
  touches_.push_back(Touch{id, x, y, true, false});
}

void Input::host_touch_move(long id, double x, double y) {
  for (Touch& t : touches_) {
    if (t.id == id && !t.released) {
      t.x = x;
      t.y = y;
    }
  }
}

void Input::host_touch_up(long id, double x, double y) {
  for (Touch& t : touches_) {
    if (t.id == id && !t.released) {
      t.x = x;
      t.y = y;
      t.released = true;
    }
  }
}

void Input::end_of_events() {
  std::array<bool, keys::count> touched{};
  for (const Region& region : regions_) {
    for (const Touch& t : touches_) {
      // A finger that lifted this frame no longer holds its region.
      if (!t.released && region.area.contains(t.x, t.y)) touched[region.key] = true;
    }
  }
  for (int key = 0; key < keys::count; ++key) {
    if (touched[key] != region_[key]) (touched[key] ? went_down_ : went_up_)[key] = true;
    region_[key] = touched[key];
    bool now = keyboard_[key] || region_[key] || buttons_[key] > 0;
    bool before = down_[key];
    pressed_[key] = (now && !before) || (went_down_[key] && !before) || (went_down_[key] && went_up_[key]);
    released_[key] = (!now && before) || (went_up_[key] && !now && went_down_[key]);
    down_[key] = now;
  }
}

void Input::suspend() {
  pressed_.fill(false);
  released_.fill(false);
  for (Touch& t : touches_) t.pressed = t.released = false;
  typed_.clear();
  other_button_pressed_ = false;
  button_pressed_ = -1;
}

namespace {

struct KeyName {
  Key key;
  const char* name;
};

constexpr KeyName named_keys[] = {
    {keys::backspace, "Backspace"},
    {keys::tab, "Tab"},
    {keys::enter, "Enter"},
    {keys::shift, "Shift"},
    {keys::control, "Ctrl"},
    {keys::escape, "Escape"},
    {keys::space, "Space"},
    {keys::left, "Left"},
    {keys::up, "Up"},
    {keys::right, "Right"},
    {keys::down, "Down"},
    {keys::delete_key, "Delete"},
    {keys::semicolon, ";"},
    {keys::equals, "="},
    {keys::comma, ","},
    {keys::minus, "-"},
    {keys::period, "."},
    {keys::slash, "/"},
    {keys::grave, "`"},
    {keys::left_bracket, "["},
    {keys::backslash, "\\"},
    {keys::right_bracket, "]"},
    {keys::quote, "'"},
};

}  // namespace

std::string key_name(Key key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, char(key));
  if (key >= keys::numpad0 && key <= keys::numpad0 + 9) return "Keypad " + std::to_string(key - keys::numpad0);
  if (key >= keys::f1 && key < keys::f1 + 12) return "F" + std::to_string(key - keys::f1 + 1);
  for (const KeyName& k : named_keys) {
    if (k.key == key) return k.name;
  }
  return "Key " + std::to_string(key);
}

}  // namespace engine

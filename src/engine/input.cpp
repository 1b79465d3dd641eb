/*
 * Collects the host's events into one frame's view of the input. begin_frame() clears the last
 * frame's edges and copies what is held, the host calls then change the held state and append
 * timed records, and end_of_events() settles the regions, sorts the records and works out which
 * keys were pressed or released. That order matters: the key queries read arrays that only the
 * last step fills from the events. suspend() blanks those edges, so it has to follow
 * end_of_events(), which would fill them again.
 */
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

// Ids count up from 1 and are not reused, even after a clear, so removing an old id cannot hit a
// newer region.
int Input::add_touch_region(Rect area, int target) {
  regions_.push_back({next_region_, area, target});
  return next_region_++;
}

// A target held through this region stays held until update_regions() next runs, which then
// records its release.
void Input::remove_touch_region(int id) {
  std::erase_if(regions_, [id](const Region& r) { return r.id == id; });
}

void Input::clear_touch_regions() { regions_.clear(); }

bool Input::held_at_frame_start(InputSource source, int code) const {
  switch (source) {
    case InputSource::key: return valid(code) && keyboard_at_start_[code];
    case InputSource::region: return valid(code) && region_at_start_[code];
    case InputSource::button:
      for (const auto& [device, held] : buttons_at_start_) {
        if (held.count(code)) return true;
      }
      return false;
  }
  return false;
}

int Input::buttons_held(int button) const {
  int count = 0;
  for (const auto& [device, held] : controller_buttons_) count += int(held.count(button));
  return count;
}

void Input::begin_frame() {
  // Lifted touches are dropped here and not in host_touch_up(), so that the frame in which they
  // ended can still see the release.
  std::erase_if(touches_, [](const Touch& t) { return t.released; });
  for (Touch& t : touches_) t.pressed = false;
  went_down_.fill(false);
  went_up_.fill(false);
  typed_.clear();
  text_edits_.clear();
  other_button_pressed_ = false;
  suspended_ = false;
  button_pressed_ = -1;
  timed_.clear();
  controller_changes_.clear();
  // These copies must be taken before the host feeds the new frame, or they would already contain
  // its changes.
  keyboard_at_start_ = keyboard_;
  region_at_start_ = region_held_;
  buttons_at_start_ = controller_buttons_;
}

void Input::host_key(Key key, bool down, int64_t offset_micros) {
  // A state the key already has is ignored, so a repeated down adds no edge, no timed record and
  // no erase.
  if (!valid(key) || keyboard_[key] == down) return;
  keyboard_[key] = down;
  (down ? went_down_ : went_up_)[key] = true;
  timed_.push_back({InputSource::key, key, down, offset_micros});
  if (key == keys::backspace && down) text_edits_.push_back({TextEdit::Kind::erased, ""});
}

void Input::host_text(const std::string& text) {
  if (text.empty()) return;
  typed_ += text;
  text_edits_.push_back({TextEdit::Kind::typed, text});
}

// Unlike typed text, an empty string is kept here: it means that the field was emptied.
void Input::host_text_replaced(const std::string& text) { text_edits_.push_back({TextEdit::Kind::replaced, text}); }

void Input::host_button(int device, int button, bool down, int64_t offset_micros) {
  if (button < 0) return;
  if (down && button_pressed_ < 0) button_pressed_ = button;
  // Counted before the set changes. With button 3 held on device 0, a press on device 1 moves the
  // count from 1 to 2 and records nothing; only the release that brings it back to 0 is recorded.
  const int before = buttons_held(button);
  std::set<int>& held = controller_buttons_[device];
  if (down) {
    held.insert(button);
  } else {
    held.erase(button);
  }
  // A button held on two controllers at once is one button: only the first press and the
  // last release count.
  const int after = buttons_held(button);
  if ((before == 0) != (after == 0)) timed_.push_back({InputSource::button, button, down, offset_micros});
}

void Input::host_controller_added(int device, const std::string& name) {
  controller_names_[device] = name;
  controller_changes_.push_back({device, true, name});
}

void Input::host_controller_removed(int device, int64_t offset_micros) {
  if (auto it = controller_buttons_.find(device); it != controller_buttons_.end()) {
    // A copy, because host_button() erases from the original set while this loop runs.
    const std::set<int> held = it->second;
    for (int button : held) host_button(device, button, false, offset_micros);
    controller_buttons_.erase(device);
  }
  std::string name;
  if (auto it = controller_names_.find(device); it != controller_names_.end()) {
    name = it->second;
    controller_names_.erase(it);
  }
  controller_changes_.push_back({device, false, name});
}

void Input::host_touch_down(long id, double x, double y, int64_t offset_micros) {
  host_touch_up(id, x, y, offset_micros);  // a lost release must not leave a ghost finger
  touches_.push_back(Touch{id, x, y, true, false});
  update_regions(offset_micros);
}

void Input::host_touch_move(long id, double x, double y, int64_t offset_micros) {
  for (Touch& t : touches_) {
    // One id can appear twice within a frame, as a lifted touch and a new one; only the live one
    // may move.
    if (t.id == id && !t.released) {
      t.x = x;
      t.y = y;
    }
  }
  update_regions(offset_micros);
}

void Input::host_touch_up(long id, double x, double y, int64_t offset_micros) {
  for (Touch& t : touches_) {
    if (t.id == id && !t.released) {
      t.x = x;
      t.y = y;
      t.released = true;
    }
  }
  update_regions(offset_micros);
}

// Works out afresh which targets are touched and records only the differences from region_held_.
// Two fingers, or two regions with one target, therefore count as a single hold. A slide from
// target 3 to target 5 records 3 up, then 5 down, with the same offset.
void Input::update_regions(int64_t offset_micros) {
  std::array<bool, keys::count> touched{};
  for (const Region& region : regions_) {
    if (!valid(region.target)) continue;
    for (const Touch& t : touches_) {
      // A finger that lifted no longer holds its region.
      if (!t.released && region.area.contains(t.x, t.y)) touched[region.target] = true;
    }
  }
  // Releases first: a finger that slides from one region into another leaves the first.
  for (bool down : {false, true}) {
    for (int target = 0; target < keys::count; ++target) {
      if (touched[target] == region_held_[target] || touched[target] != down) continue;
      region_held_[target] = down;
      timed_.push_back({InputSource::region, target, down, offset_micros});
    }
  }
}

void Input::end_of_events(int64_t frame_micros) {
  // Regions added or removed since the last touch count as the frame reads them.
  update_regions(as_read);
  // In a frame of 16667 microseconds, as_read becomes 16667 and an offset of -50 becomes 0. The
  // sort has to be stable so that equal offsets keep their order of arrival, such as a region's
  // release before the next one's press.
  for (TimedInput& t : timed_) t.offset_micros = std::clamp<int64_t>(t.offset_micros, 0, frame_micros);
  std::stable_sort(timed_.begin(), timed_.end(),
                   [](const TimedInput& a, const TimedInput& b) { return a.offset_micros < b.offset_micros; });
  for (int key = 0; key < keys::count; ++key) {
    bool now = keyboard_[key];
    bool before = down_[key];
    // down_ still holds the last frame's state here. A tap within one frame has now and before
    // both false but both edges set, so it counts as pressed and released. A held key let go and
    // struck again ends with now and before both true, and counts as pressed only.
    pressed_[key] = (now && !before) || (went_down_[key] && !before) || (went_down_[key] && went_up_[key]);
    released_[key] = (!now && before) || (went_up_[key] && !now && went_down_[key]);
    down_[key] = now;
  }
}

void Input::suspend() {
  // down_ is left alone, so a key held throughout a dialog does not look newly pressed when the
  // dialog closes.
  pressed_.fill(false);
  released_.fill(false);
  for (Touch& t : touches_) t.pressed = t.released = false;
  typed_.clear();
  text_edits_.clear();
  other_button_pressed_ = false;
  suspended_ = true;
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

// Every key gets a name, at worst its number. key_from_name() compares against these names, so
// changing one changes which text finds the key. For example, f1 + 4 gives "F5" and numpad0 + 5
// gives "Keypad 5".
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

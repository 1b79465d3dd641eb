#pragma once
// Per-frame input: keys (pressed, held, released this frame), touches (the mouse is one),
// touch regions that hold a key down while touched, and game-controller buttons mapped
// to keys (a dance mat plays the panels like the keyboard).
#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/types.hpp"

namespace engine {

struct Touch {
  long id = 0;            // stable while the finger (or mouse button) is down
  double x = 0, y = 0;    // design-surface units
  bool pressed = false;   // went down this frame
  bool released = false;  // went up this frame (then it is gone next frame)
};

class Input {
 public:
  // Queries about the current frame.
  bool key_pressed(Key key) const { return valid(key) && pressed_[key]; }
  bool key_down(Key key) const { return valid(key) && down_[key]; }
  bool key_released(Key key) const { return valid(key) && released_[key]; }
  bool any_key_pressed() const;
  const std::vector<Touch>& touches() const { return touches_; }
  bool any_touch_pressed() const;
  bool any_touch_released() const;
  // A touch or any mouse button went down this frame.
  bool any_press() const { return any_touch_pressed() || other_button_pressed_; }
  // Text typed this frame (UTF-8), for the dialogs.
  const std::string& typed_text() const { return typed_; }
  // Mouse as the first touch: position of the newest touch, for code that wants one pointer.
  const Touch* primary_touch() const { return touches_.empty() ? nullptr : &touches_.front(); }

  // Touch regions ("virtual keys"): while any touch is inside, the key is held; the first
  // frame it is held counts as a press, the frame it is let go as a release.
  int add_touch_region(Rect area, Key key);
  void remove_touch_region(int id);
  void clear_touch_regions();

  // Game controllers: button number -> key.
  void set_button_map(std::map<int, Key> map) { button_map_ = std::move(map); }
  const std::map<int, Key>& button_map() const { return button_map_; }
  // The first controller button that went down this frame, mapped or not; -1 when none
  // (for choosing a button to map).
  int button_pressed() const { return button_pressed_; }

  // --- fed by the host ---
  void begin_frame();  // clears the per-frame edges, drops released touches
  void host_key(Key key, bool down);
  void host_text(const std::string& text) { typed_ += text; }
  void host_other_button() { other_button_pressed_ = true; }
  void host_button(int button, bool down);
  void host_touch_down(long id, double x, double y);
  void host_touch_move(long id, double x, double y);
  void host_touch_up(long id, double x, double y);
  void end_of_events();  // updates the regions from the touches of this frame
  // While a dialog owns the input, the game sees nothing.
  void suspend();

 private:
  static bool valid(Key key) { return key >= 0 && key < keys::count; }

  // What holds each key: the keyboard, touch regions, controller buttons. A key is down
  // while anything holds it; a press and release within one frame still count as both.
  std::array<bool, keys::count> keyboard_{}, region_{}, went_down_{}, went_up_{};
  std::array<int, keys::count> buttons_{};
  std::array<bool, keys::count> down_{}, pressed_{}, released_{};
  std::vector<Touch> touches_;
  struct Region {
    int id;
    Rect area;
    Key key;
  };
  std::vector<Region> regions_;
  int next_region_ = 1;
  std::map<int, Key> button_map_;
  std::string typed_;
  bool other_button_pressed_ = false;
  int button_pressed_ = -1;
};

}  // namespace engine

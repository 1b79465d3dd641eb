#pragma once
// Per-frame input: keys (pressed, held, released this frame), touches (the mouse is one),
// touch regions that hold a numbered target while touched, game-controller buttons, and
// the timed record of every key, button and region change of the frame, which the game
// maps to its panels.
#include <array>
#include <cstdint>
#include <map>
#include <set>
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

// What made a timed input: a keyboard key, a controller button (of any controller) or a
// touch region.
enum class InputSource { key, button, region };

// The time of an input that has none of its own (a test's or a script's): it counts as
// coming just as the frame reads its input, where an input polled once a frame would be.
inline constexpr int64_t as_read = INT64_MAX;

// One change of a key, a button or a region, with when it happened.
struct TimedInput {
  InputSource source = InputSource::key;
  int code = 0;               // the key, the button number or the region's target
  bool down = false;          // went down (true) or up (false)
  int64_t offset_micros = 0;  // from the start of the frame, 0 to the frame's length

  bool operator==(const TimedInput&) const = default;
};

// One change of the text being typed into a dialog: text put in at the end, the last
// character erased (Backspace), or the whole text replaced by what a field of the host
// holds (the web page's, where a phone's keyboard composes and corrects its words).
struct TextEdit {
  enum class Kind { typed, erased, replaced };
  Kind kind = Kind::typed;
  std::string text;  // typed, or the whole new text; empty for an erase

  bool operator==(const TextEdit&) const = default;
};

// A controller that was plugged in or unplugged this frame.
struct ControllerChange {
  int device = 0;
  bool connected = false;
  std::string name;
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
  // Text typed this frame (UTF-8), for the song wheel's search.
  const std::string& typed_text() const { return typed_; }
  // The frame's typing and erasing in the order they came, for the text dialogs: a
  // Backspace between two letters of one frame erases the first, not the second.
  const std::vector<TextEdit>& text_edits() const { return text_edits_; }
  // Mouse as the first touch: position of the newest touch, for code that wants one pointer.
  const Touch* primary_touch() const { return touches_.empty() ? nullptr : &touches_.front(); }

  // Every key, button and region change of this frame, in time order.
  const std::vector<TimedInput>& timed_inputs() const { return timed_; }
  // Whether the key, button or region target was held when this frame began.
  bool held_at_frame_start(InputSource source, int code) const;
  // A dialog owns the input this frame: the game reads nothing from it.
  bool suspended() const { return suspended_; }
  const std::vector<ControllerChange>& controller_changes() const { return controller_changes_; }

  // Touch regions: while any touch is inside, the region holds its target (a number below
  // keys::count that the game gives it meaning); the change is timed as the touch that
  // made it.
  int add_touch_region(Rect area, int target);
  void remove_touch_region(int id);
  void clear_touch_regions();

  // The first controller button that went down this frame; -1 when none (for choosing a
  // button to map).
  int button_pressed() const { return button_pressed_; }

  // --- fed by the host; offsets are microseconds from the start of the frame ---
  void begin_frame();  // clears the per-frame edges, drops released touches
  void host_key(Key key, bool down, int64_t offset_micros = as_read);
  void host_text(const std::string& text);
  // The host's own text field now holds `text` (a dialog's whole text).
  void host_text_replaced(const std::string& text);
  void host_other_button() { other_button_pressed_ = true; }
  void host_button(int device, int button, bool down, int64_t offset_micros = as_read);
  void host_controller_added(int device, const std::string& name);
  // Lets go of whatever the controller held, so no panel stays stepped on.
  void host_controller_removed(int device, int64_t offset_micros = as_read);
  void host_touch_down(long id, double x, double y, int64_t offset_micros = as_read);
  void host_touch_move(long id, double x, double y, int64_t offset_micros = as_read);
  void host_touch_up(long id, double x, double y, int64_t offset_micros = as_read);
  // Updates the regions, keeps every offset within the frame's length and puts the timed
  // inputs in time order.
  void end_of_events(int64_t frame_micros = INT64_MAX);
  // While a dialog owns the input, the game sees nothing.
  void suspend();

 private:
  static bool valid(Key key) { return key >= 0 && key < keys::count; }
  void update_regions(int64_t offset_micros);
  int buttons_held(int button) const;

  // What holds each key: the keyboard and controller buttons mapped. A key is down while
  // anything holds it; a press and release within one frame still count as both.
  std::array<bool, keys::count> keyboard_{}, went_down_{}, went_up_{};
  std::array<bool, keys::count> down_{}, pressed_{}, released_{};
  std::array<bool, keys::count> region_held_{};  // by target
  std::vector<Touch> touches_;
  struct Region {
    int id;
    Rect area;
    int target;
  };
  std::vector<Region> regions_;
  int next_region_ = 1;
  std::map<int, std::set<int>> controller_buttons_;  // held buttons of each controller
  std::map<int, std::string> controller_names_;

  // The frame's timed record, and what was held as it began.
  std::vector<TimedInput> timed_;
  std::array<bool, keys::count> keyboard_at_start_{}, region_at_start_{};
  std::map<int, std::set<int>> buttons_at_start_;
  std::vector<ControllerChange> controller_changes_;

  std::string typed_;
  std::vector<TextEdit> text_edits_;
  bool other_button_pressed_ = false;
  bool suspended_ = false;
  int button_pressed_ = -1;
};

}  // namespace engine

#pragma once
// The panels as every screen reads them. Once a frame, before any object's step, the game
// turns the frame's keys, mat or controller buttons and touch regions into panel events
// through the player's panel bindings: each with its panel, down or up, and its time within
// the frame. A press that comes sooner after that panel's release than the bindings' debounce
// is taken for a worn switch's bounce and ignored, with the release that ends it. The menu
// actions come from here too, from the panels and the menu keys alike.
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/input.hpp"
#include "game/panel_bindings.hpp"
#include "rules/panel_event.hpp"

namespace game {

// What the menus do in a frame. The panels give the same actions as the keys beside them.
struct MenuActions {
  bool previous = false;  // a down-left panel, the Left arrow
  bool next = false;      // a down-right panel, the Right arrow
  bool up = false;        // the Up arrow (menus laid out in two directions)
  bool down = false;      // the Down arrow
  bool enter = false;     // the first pad's centre panel, Enter
  bool back = false;      // an up-left or up-right panel, Escape (the Back key)
};

class PanelInput {
 public:
  PanelInput() { last_release_.fill(std::numeric_limits<int64_t>::min() / 2); }

  // Reads the frame that lasted `frame_micros` through the panel bindings.
  void read(const engine::Input& input, const PanelBindings& bindings, int64_t frame_micros);

  // This frame's panel events, in time order.
  const std::vector<rules::PanelEvent>& events() const { return events_; }
  // Panels 1 to 10: stepped on this frame, held at its end, let go this frame. A step and
  // its release within one frame count as both.
  bool pressed(int panel) const { return valid(panel) && pressed_[panel]; }
  bool held(int panel) const { return valid(panel) && held_[panel]; }
  bool released(int panel) const { return valid(panel) && released_[panel]; }
  bool any_pressed() const;
  const MenuActions& menu() const { return menu_; }

  // The moment this frame read its input on the panels' own clock (the sum of the frames'
  // lengths), in microseconds: an event happened at read_micros() + its offset (which is
  // negative or 0, rules/panel_event.hpp).
  int64_t read_micros() const { return next_frame_start_; }

 private:
  static bool valid(int panel) { return panel >= 1 && panel <= rules::panel_count; }
  // What the panel's key, button and region hold, one flag each.
  struct Holders {
    bool key = false, button = false, region = false;
    bool any() const { return key || button || region; }
  };
  void change(int panel, bool down, int64_t offset_micros, int debounce_micros);

  std::vector<rules::PanelEvent> events_;
  std::array<bool, rules::panel_count + 1> pressed_{}, held_{}, released_{};
  std::array<Holders, rules::panel_count + 1> holders_{};
  // A press the debounce ignored: the panel is down but plays nothing until it lets go.
  std::array<bool, rules::panel_count + 1> bouncing_{};
  std::array<int64_t, rules::panel_count + 1> last_release_{};
  int64_t frame_start_ = 0, next_frame_start_ = 0, frame_micros_ = 0;
  MenuActions menu_;
};

}  // namespace game

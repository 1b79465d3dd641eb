#pragma once
// The Keys & mat screen `KeysAndMatScreen`: every panel of both pads with its keyboard key and
// its controller (dance mat) button. Choosing one waits for the new key or button (Escape
// cancels); a key or button that another panel had changes places with the old one, so
// nothing plays two panels. Reset restores the default keys and buttons. The same screen
// chooses when play draws the touch pads and the debounce of worn switches, and its test
// row lights each panel while it is held, with the time between its last two presses.
// Every change is stored at once. The panels only test here: the screen is worked with
// the arrow keys, Enter and Escape, or the mouse.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/settings_boxes.hpp"
#include "ui/screen_controls.hpp"
#include "ui/screen_frame.hpp"

namespace shell {

enum class Binding { key, button };

class KeysAndMatScreen : public game::GameObject {
 public:
  KeysAndMatScreen();
  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;

  // Starts waiting for the panel's new key or button (what choosing its box does).
  void choose(int panel, Binding binding);
  bool waiting() const { return waiting_panel_ != 0; }
  const std::string& status() const { return status_; }
  const engine::Rect& control_area(int control) const { return controls_.area(control); }

  // The time between the panel's last two presses in milliseconds; nothing before its
  // second press.
  std::optional<double> press_interval_ms(int panel) const;

  // The screen's controls: a key box and a button box per panel, then the three touch
  // pad choices, Reset, and the debounce's shorter and longer.
  static int box_of(int panel, Binding binding) { return (panel - 1) * 2 + (binding == Binding::button ? 1 : 0); }
  static constexpr int first_drawing_choice = 20, reset_control = 23, debounce_shorter = 24, debounce_longer = 25;
  static constexpr int debounce_step_ms = 5;

 private:
  void act(int control);
  void wait_for_binding();
  void store();
  void watch_panels();
  void draw_test_row(engine::Graphics& g);

  ui::ScreenFrame* frame_ = nullptr;
  ui::ScreenControls controls_;
  int waiting_panel_ = 0;
  Binding waiting_for_ = Binding::key;
  std::string status_;
  bool left_ = false;
  // The test row: when each panel was last pressed (the panels' clock, microseconds; -1
  // never) and the time between its last two presses.
  std::array<int64_t, game::panel_count + 1> last_press_{};
  std::array<std::optional<double>, game::panel_count + 1> interval_ms_{};
};

}  // namespace shell

/*
 * Runs a screen where each panel's key and button can be changed, with touch pad and debounce
 * choices and a live test row. Each step first times the panel presses, then either waits for the
 * new key or button or lets the menu keys and mouse work the controls. A chosen control goes
 * through act, which either changes the bindings and stores them or starts a wait that stores once
 * an input arrives. Control numbers tie it together: the areas, act and draw all count the boxes,
 * choices, Reset and debounce in the same order.
 */
#include "shell/keys_and_mat_screen.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"
#include "game/panel_bindings.hpp"
#include "game/settings_file.hpp"

namespace shell {
namespace {

using game::TouchPadDrawing;

// Rows are placed by their middle: row_top is the centre line of the first row, and box takes half
// the height off to find the top edge.
constexpr double row_top = 124, row_step = 44, box_height = 38;
constexpr double pad_left[2] = {30, 500};  // the first and the second pad's columns
// Offsets from the pad's left edge, not screen positions; the second pad's button boxes therefore
// start at 500 + 312 = 812.
constexpr double key_box_x = 186, button_box_x = 312, box_width = 120;
constexpr double choice_y = 346, debounce_y = 390, test_row_y = 432, hint_y = 486;

// Same order as drawing_labels and as the controls from first_drawing_choice on; all three are
// indexed together, so a change of order must be made in both arrays.
constexpr TouchPadDrawing drawing_choices[] = {TouchPadDrawing::automatic, TouchPadDrawing::always,
                                               TouchPadDrawing::never};
constexpr const char* drawing_labels[] = {"Automatic", "Always", "Never"};

// One pad's five panels in panel order; the second pad uses the same pictures through (panel - 1)
// % 5.
constexpr const char* panel_arrows[] = {"noteskin_down_left", "noteskin_up_left", "noteskin_center",
                                        "noteskin_up_right", "noteskin_down_right"};

// Panels count from 1, five to a pad. Panel 7 is the second pad's second row: its key box starts
// at 500 + 186 = 686 and its top is 124 + 44 - 19 = 149.
engine::Rect box(int panel, Binding binding) {
  const double left = pad_left[(panel - 1) / 5] + (binding == Binding::key ? key_box_x : button_box_x);
  const double top = row_top + row_step * ((panel - 1) % 5) - box_height / 2;
  return {left, top, left + box_width, top + box_height};
}

engine::Rect choice_area(int index) {
  const double left = 380 + 130 * index;
  return {left, choice_y - 18, left + 120, choice_y + 18};
}

constexpr engine::Rect reset_area{640, debounce_y - 18, 760, debounce_y + 18};
constexpr engine::Rect debounce_shorter_area{380, debounce_y - 18, 440, debounce_y + 18};
constexpr engine::Rect debounce_longer_area{510, debounce_y - 18, 570, debounce_y + 18};
constexpr double debounce_value_x = 475;

// The test row's panels: the first pad's five on the left, the second pad's on the right.
double test_panel_x(int panel) { return (panel <= 5 ? 210 : 530) + 55 * ((panel - 1) % 5); }

// The position in this list is the control number, so the order must match box_of and the
// constants in the class: 0 to 19 the boxes (key before button), 20 to 22 the choices, then 23, 24
// and 25.
std::vector<engine::Rect> control_areas() {
  std::vector<engine::Rect> areas;
  for (int panel = 1; panel <= game::panel_count; ++panel) {
    areas.push_back(box(panel, Binding::key));
    areas.push_back(box(panel, Binding::button));
  }
  for (int i = 0; i < 3; ++i) areas.push_back(choice_area(i));
  areas.push_back(reset_area);
  areas.push_back(debounce_shorter_area);
  areas.push_back(debounce_longer_area);
  return areas;
}

std::string button_text(int button) { return button < 0 ? "None" : "Button " + std::to_string(button); }

std::string debounce_text(int ms) { return ms == 0 ? "Off" : std::to_string(ms) + " ms"; }

// Keys that keep their own work: Back (and Escape, which cancels) and full screen.
bool reserved(engine::Key key) {
  return key == engine::keys::escape || key == engine::keys::back || key == engine::keys::f11;
}

}  // namespace

KeysAndMatScreen::KeysAndMatScreen() : controls_(control_areas()) {
  controls_.take_tab_and_space(false);  // they may be panels' keys, which only test here
  // Zero would pass for a press at the clock's start and give the first real press an interval; -1
  // marks a panel not pressed yet.
  last_press_.fill(-1);
}

void KeysAndMatScreen::create() { frame_ = screen().find<ui::ScreenFrame>(); }

void KeysAndMatScreen::step() {
  if (left_) return;
  // Comes before the waiting check so that the test row goes on timing presses while a new key or
  // button is awaited.
  watch_panels();
  if (waiting()) {
    wait_for_binding();
    // Ends the step here so that the same press cannot also move the focus, choose a control or
    // leave the screen: an arrow key can be bound, and Back only cancels the wait.
    return;
  }
  const engine::Input& in = engine().input();
  if (in.key_pressed(engine::keys::back)) {
    left_ = true;
    engine().goto_screen(game::screens::settings);
    return;
  }
  // The keyboard's menu keys alone: a step on a panel tests it and moves nothing.
  game::MenuActions keys;
  keys.previous = in.key_pressed(engine::keys::left);
  keys.next = in.key_pressed(engine::keys::right);
  keys.up = in.key_pressed(engine::keys::up);
  keys.down = in.key_pressed(engine::keys::down);
  keys.enter = in.key_pressed(engine::keys::enter);
  const int control = controls_.update(in, keys).control;
  // A negative control means nothing was chosen. A wait begun here reads its first input in the
  // next step.
  if (control >= 0) act(control);
}

void KeysAndMatScreen::watch_panels() {
  const game::PanelInput& panels = game().panels;
  for (const rules::PanelEvent& event : panels.events()) {
    if (!event.down) continue;
    // The event's offset within this read is added to the read's own time, so two presses found in
    // one step still get their true distance.
    const int64_t at = panels.read_micros() + event.offset_micros;
    // The clock is in microseconds: presses at 1,000,000 and 1,250,000 give 250 ms. The first
    // press only sets the starting point.
    if (last_press_[event.panel] >= 0) interval_ms_[event.panel] = double(at - last_press_[event.panel]) / 1000;
    last_press_[event.panel] = at;
  }
}

std::optional<double> KeysAndMatScreen::press_interval_ms(int panel) const {
  return panel >= 1 && panel <= game::panel_count ? interval_ms_[panel] : std::nullopt;
}

void KeysAndMatScreen::act(int control) {
  game::PanelBindings& c = game().settings.panel_bindings;
  engine().play_sound("cue_change");
  if (control < first_drawing_choice) {
    // Undoes box_of: control 13 gives panel 13 / 2 + 1 = 7, and being odd, its button. Nothing is
    // stored yet, as the binding changes only when the wait ends.
    choose(control / 2 + 1, control % 2 == 0 ? Binding::key : Binding::button);
  } else if (control < reset_control) {
    c.touch_pads = drawing_choices[control - first_drawing_choice];
    store();
  } else if (control == reset_control) {
    c.reset_keys_and_buttons();
    status_ = "The keys and buttons are back to their defaults.";
    store();
  } else {
    const int step = control == debounce_longer ? debounce_step_ms : -debounce_step_ms;
    // The clamp keeps the value between off and the maximum; at either end a further press changes
    // nothing but still stores and renews the status.
    c.debounce_ms = std::clamp(c.debounce_ms + step, 0, game::max_debounce_ms);
    status_ = c.debounce_ms == 0
                  ? "Debounce off: every press counts."
                  : "A press less than " + std::to_string(c.debounce_ms) + " ms after its panel's release is ignored.";
    store();
  }
}

// Only sets up the wait; the old binding stays in force until a new input arrives, so cancelling
// has nothing to undo.
void KeysAndMatScreen::choose(int panel, Binding binding) {
  waiting_panel_ = panel;
  waiting_for_ = binding;
  status_ = (binding == Binding::key ? "Press the new key for " : "Press the new mat or controller button for ") +
            game::panel_name(panel) + ". Escape cancels.";
}

void KeysAndMatScreen::wait_for_binding() {
  const engine::Input& in = engine().input();
  // Looked at before any binding, so neither Escape nor Back can be assigned; a touch or click
  // anywhere cancels too, even on another box.
  if (in.key_pressed(engine::keys::escape) || in.key_pressed(engine::keys::back) || in.any_touch_pressed()) {
    waiting_panel_ = 0;
    status_.clear();
    return;
  }
  game::PanelBindings& c = game().settings.panel_bindings;
  const int panel = waiting_panel_;
  std::string previous_owner;
  if (waiting_for_ == Binding::button) {
    const int button = in.button_pressed();
    if (button < 0) return;
    // The owner has to be looked up before the assignment, which changes who holds the button. No
    // name is kept when the button was free or already this panel's.
    if (int other = c.panel_of_button(button); other != 0 && other != panel) previous_owner = game::panel_name(other);
    c.assign_button(panel, button);
    status_ = game::panel_name(panel) + " is " + button_text(button);
  } else {
    engine::Key key = -1;
    // When several keys go down in one step, the lowest key number wins. A reserved key is passed
    // over, so full screen can be switched without ending the wait.
    for (engine::Key k = 0; k < engine::keys::count && key < 0; ++k) {
      if (in.key_pressed(k) && !reserved(k)) key = k;
    }
    if (key < 0) return;
    if (int other = c.panel_of_key(key); other != 0 && other != panel) previous_owner = game::panel_name(other);
    c.assign_key(panel, key);
    status_ = game::panel_name(panel) + " is " + engine::key_name(key);
  }
  if (!previous_owner.empty()) status_ += "; " + previous_owner + " takes its old one";
  status_ += ".";
  waiting_panel_ = 0;
  store();
}

// The change is already in the game's settings when this runs; a failed write is reported but not
// taken back, so it still holds for this run.
void KeysAndMatScreen::store() {
  if (!game::write_panel_bindings(game())) game().device.show_toast("Your settings could not be saved.");
}

void KeysAndMatScreen::draw(engine::Graphics& g) {
  const game::PanelBindings& c = game().settings.panel_bindings;
  const engine::Font& font = engine().font("font_text");
  const engine::Font& small = engine().font("font_small");
  // Without a frame on the screen the focus is drawn at full strength.
  const double glow = frame_ ? frame_->glow_alpha() : 1;
  g.draw_text(engine().font("font_heading"), 480, 60, "Keys & mat", engine::HAlign::center, engine::VAlign::middle);
  for (int pad = 0; pad < 2; ++pad) {
    const double left = pad_left[pad];
    g.draw_text(small, left + key_box_x + box_width / 2, row_top - 34, "KEYBOARD", engine::HAlign::center,
                engine::VAlign::middle, colours::cyan);
    g.draw_text(small, left + button_box_x + box_width / 2, row_top - 34, "MAT / CONTROLLER", engine::HAlign::center,
                engine::VAlign::middle, colours::cyan);
    g.draw_text(small, left, row_top - 34, pad == 0 ? "FIRST PAD" : "SECOND PAD (DOUBLE)", engine::HAlign::left,
                engine::VAlign::middle, colours::cyan);
  }
  for (int panel = 1; panel <= game::panel_count; ++panel) {
    const double y = row_top + row_step * ((panel - 1) % 5), left = pad_left[(panel - 1) / 5];
    g.draw_sprite(engine().sprite(panel_arrows[(panel - 1) % 5]), 0, left + 18, y, {.xscale = 0.7, .yscale = 0.7});
    // Both pads show the first pad's panel names, since the column heading tells the pads apart;
    // the status line uses the panel's own number instead.
    g.draw_text(font, left + 44, y, game::panel_name((panel - 1) % 5 + 1), engine::HAlign::left,
                engine::VAlign::middle);
    for (Binding binding : {Binding::key, Binding::button}) {
      const int control = box_of(panel, binding);
      const bool waits = waiting_panel_ == panel && waiting_for_ == binding;
      // The stored keys and buttons count from 0, hence panel - 1, unlike the test row's arrays,
      // which are indexed by the panel number itself.
      const std::string text = waits                     ? (binding == Binding::key ? "Press a key" : "Press a button")
                               : binding == Binding::key ? engine::key_name(c.keys[panel - 1])
                                                         : button_text(c.buttons[panel - 1]);
      draw_labelled_box(g, font, controls_.area(control), text, waits ? colours::magenta : colours::cyan,
                        controls_.scale(control));
    }
  }
  g.draw_text(font, 360, choice_y, "Touch pads in play", engine::HAlign::right, engine::VAlign::middle);
  for (int i = 0; i < 3; ++i) {
    const int control = first_drawing_choice + i;
    draw_labelled_box(g, font, controls_.area(control), drawing_labels[i],
                      c.touch_pads == drawing_choices[i] ? colours::gold : colours::cyan, controls_.scale(control));
  }
  draw_labelled_box(g, font, reset_area, "Reset", colours::magenta, controls_.scale(reset_control));
  g.draw_text(font, 360, debounce_y, "Debounce", engine::HAlign::right, engine::VAlign::middle);
  draw_labelled_box(g, font, debounce_shorter_area, "-", colours::cyan, controls_.scale(debounce_shorter));
  g.draw_text(font, debounce_value_x, debounce_y, debounce_text(c.debounce_ms), engine::HAlign::center,
              engine::VAlign::middle, c.debounce_ms == 0 ? colours::dim : colours::gold);
  draw_labelled_box(g, font, debounce_longer_area, "+", colours::cyan, controls_.scale(debounce_longer));
  draw_test_row(g);
  // The focus is hidden during a wait because the arrow keys do not move it then.
  if (!waiting()) controls_.draw_focus(g, glow, colours::cyan);
  // A status stays until another replaces it or a wait is cancelled, and hides the general hints
  // for as long.
  const std::string hint = !status_.empty() ? status_
                           : c.touch_pads == TouchPadDrawing::automatic
                               ? "Automatic: the pads show on a touch screen, or once the mouse presses during a play."
                               : "Arrow keys move, Enter chooses, Escape goes back.";
  g.draw_text(small, 480, hint_y, hint, engine::HAlign::center, engine::VAlign::middle,
              waiting() ? colours::magenta : engine::white);
}

void KeysAndMatScreen::draw_test_row(engine::Graphics& g) {
  const engine::Font& small = engine().font("font_small");
  const game::PanelInput& panels = game().panels;
  g.draw_text(engine().font("font_text"), 180, test_row_y, "Step to test", engine::HAlign::right,
              engine::VAlign::middle);
  for (int panel = 1; panel <= game::panel_count; ++panel) {
    const double x = test_panel_x(panel);
    const bool lit = panels.held(panel);
    g.draw_sprite(engine().sprite(panel_arrows[(panel - 1) % 5]), 0, x, test_row_y,
                  {.xscale = lit ? 0.75 : 0.6, .yscale = lit ? 0.75 : 0.6, .alpha = lit ? 1.0 : 0.35});
    const std::optional<double> interval = interval_ms_[panel];
    // The number appears from the second press on and stays after the release, rounded to whole
    // milliseconds: 249.6 shows as 250 ms.
    if (interval)
      g.draw_text(small, x, test_row_y + 26, std::to_string(int(std::lround(*interval))) + " ms",
                  engine::HAlign::center, engine::VAlign::middle, lit ? colours::gold : engine::white);
  }
}

}  // namespace shell

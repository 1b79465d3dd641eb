/*
 * Looks up and changes which key or button belongs to which panel. Both kinds share two templates,
 * one that searches an array and one that swaps values within it. Panels count from 1 and array
 * elements from 0, which leaves 0 free to mean no panel.
 */
#include "game/panel_bindings.hpp"

#include "game/game.hpp"

namespace game {
namespace {

bool valid_panel(int panel) { return panel >= 1 && panel <= panel_count; }

template <class T>
int panel_holding(const std::array<T, panel_count>& values, T value) {
  for (int i = 0; i < panel_count; ++i) {
    if (values[i] == value) return i + 1;
  }
  return 0;
}

template <class T>
void swap_in(std::array<T, panel_count>& values, int panel, T value) {
  if (!valid_panel(panel)) return;
  // With the defaults, giving panel 1 'Q' finds it on panel 2, which then takes 'Z'. The old value
  // must move before the next line overwrites it.
  if (int other = panel_holding(values, value)) values[other - 1] = values[panel - 1];
  values[panel - 1] = value;
}

}  // namespace

int PanelBindings::panel_of_key(engine::Key key) const { return panel_holding(keys, key); }
// Panels without a button hold -1, so a negative number must not be searched for.
int PanelBindings::panel_of_button(int button) const { return button < 0 ? 0 : panel_holding(buttons, button); }
void PanelBindings::assign_key(int panel, engine::Key key) { swap_in(keys, panel, key); }
void PanelBindings::assign_button(int panel, int button) { swap_in(buttons, panel, button); }

void PanelBindings::reset_keys_and_buttons() {
  const PanelBindings defaults;
  keys = defaults.keys;
  buttons = defaults.buttons;
}

engine::Key panel_key(const Game& game, int panel) {
  return valid_panel(panel) ? game.settings.panel_bindings.keys[panel - 1] : 0;
}

std::string panel_name(int panel) {
  static const char* places[] = {"Down-left", "Up-left", "Centre", "Up-right", "Down-right"};
  if (!valid_panel(panel)) return "";
  // Panel 8 gives (8 - 1) % 5 = 2, so "Second pad: Centre".
  std::string place = places[(panel - 1) % 5];
  return panel <= 5 ? place : "Second pad: " + place;
}

}  // namespace game

#pragma once
// The panel bindings: the keyboard key and the controller (dance mat) button of each of
// the ten panels, the debounce of worn switches, and whether play draws the touch pads
// (the Keys & mat screen sets them all). The keys, the buttons and the touch regions reach
// every screen as panels through game::PanelInput (game.panels).
#include <array>
#include <string>

#include "engine/types.hpp"

namespace game {

struct Game;

// Panels 1 to 5 are the first pad (down-left, up-left, centre, up-right, down-right),
// 6 to 10 the second pad of double play in the same order.
inline constexpr int panel_count = 10;

// When play draws its touch pads: on a machine with a touch screen or once the mouse has
// pressed during the play (automatic), every play, or never. They play in every case.
enum class TouchPadDrawing { automatic, always, never };

struct PanelBindings {
  std::array<engine::Key, panel_count> keys{'Z', 'Q', 'S', 'E', 'C', 'V', 'R', 'G', 'Y', 'N'};
  std::array<int, panel_count> buttons{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // -1: no button
  TouchPadDrawing touch_pads = TouchPadDrawing::automatic;
  // A press that comes less than this after its panel's release is ignored (0 is off).
  int debounce_ms = 0;

  bool operator==(const PanelBindings&) const = default;

  // The panel (from 1) that a key or a button plays; 0 when none does.
  int panel_of_key(engine::Key key) const;
  int panel_of_button(int button) const;
  // Gives the panel the key (or button). A panel that had it takes the panel's old one in
  // exchange, so nothing ever plays two panels and no panel is left without a key.
  void assign_key(int panel, engine::Key key);
  void assign_button(int panel, int button);
  // The keyboard and the buttons back to the defaults; the touch pads' choice and the
  // debounce stay.
  void reset_keys_and_buttons();
};

inline constexpr int max_debounce_ms = 50;

// The keyboard key of a panel (from 1), for the texts that name it; 0 outside 1 to 10.
engine::Key panel_key(const Game& game, int panel);

// The panel's name for the player: "Down-left", ..., "Second pad: centre".
std::string panel_name(int panel);

}  // namespace game

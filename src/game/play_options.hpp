#pragma once
// The play options of the command window, and the choice of five or ten panels.
#include <string>

#include "rules/clock.hpp"

namespace game {

using Judging = rules::Judging;                   // the hard judgement narrows every window
enum class Appearance { none, vanish, appear };  // how notes fade near the receptors

// The play options of the command window. Written by the command window; never stored,
// so every run starts with these defaults.
struct PlayOptions {
  double note_speed = 1;  // 1 to 8 in steps of 0.5
  Judging judging = Judging::normal;
  bool hide_background = false;
  bool hide_receptors = false;
  Appearance appearance = Appearance::none;
  int noteskin = 0;  // 0 built-in, then the player's in name order
  bool mirror = false;
  bool portrait = false;            // single play on a 540 x 960 screen
  std::string status_label = "HM";  // the rotating label of the options column
};

enum class Style { single = 1, double_play = 2 };  // five panels or ten

}  // namespace game

#pragma once
// The touch pads `TouchPads`: the dance pad on the touch screen. Each pad is a touch
// region that holds its lane's panel while touched, so touch, keyboard and dance mat reach
// judgement alike (game/panel_input.hpp, whose events the conductor hands the rules). The
// object vibrates on new presses when the player wants it, and draws the pads when the
// player's choice says so.
#include <vector>

#include "engine/types.hpp"
#include "play/track_entry.hpp"

namespace play {

struct TouchPad {
  engine::Rect region;
  double x = 0, y = 0;  // where its picture is centred
  int lane = 1;         // the lane it presses (after the mirror)
  int shown_lane = 1;   // the lane of its position: its picture lights while that lane is held
  const char* picture = "pad_center";
  bool mirrored = false;  // left-side corner pads are drawn mirrored
};

// The pads of a play mode: single landscape (from the stored centres of pads 1 to 6),
// portrait (fixed places) or double (stored centres of pads 7 to 16).
std::vector<TouchPad> touch_pad_layout(const game::Game& game, bool double_play, bool portrait, bool mirror);

class TouchPads : public PlayObject {
 public:
  void create() override;
  void begin_step() override;
  void draw_overlay(engine::Graphics& g) override;
  void on_destroy() override { remove_regions(); }
  // The failed stage: hidden, and no longer a pad.
  void hide();
  bool drawn() const { return drawn_ && !hidden_; }

  std::vector<TouchPad> pads;

 private:
  void remove_regions();
  std::vector<int> regions_;
  bool hidden_ = false;
  bool drawn_ = false;  // by the player's choice; automatic ones show at the first touch
};

}  // namespace play

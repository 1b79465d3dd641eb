#pragma once
// The tutorial `how_to_play`: two opening texts, then a note of each panel rises to the
// receptor row and waits until the player touches its pad, then a centre hold waits until
// the player keeps the centre pressed to its end. Each success shows a Perfect with the
// receptor flash. At its end the first run stores `first_time` and goes to the title
// screen; later runs return to the main menu. Back asks "Leave the tutorial?" at any time;
// leaving ends it as finishing does.
#include <string>
#include <vector>

#include "engine/types.hpp"
#include "play/track_entry.hpp"

namespace play {

// The frames of the opening texts' moments. A text takes 100 frames to fade in and 100 to
// fade out: the welcome stays fully shown for 1.5 seconds, the longer second text for 2,
// and each has faded out before the next thing comes.
inline const std::vector<int> tutorial_text_moments = {0, 190, 300, 520, 630};

class Tutorial : public PlayObject {
 public:
  void create() override;
  void on_moment(int moment) override;
  void step() override;
  void async_dialog(const engine::DialogEvent& event) override;
  void draw(engine::Graphics& g) override;

  int stage = -1;
  std::string txt;
  double text_alpha = 0;
  int moving_lane = 2;  // the lane of the note on its way, from 0 (down-left)
  double note_y = 570;  // the moving note's y
  // Each tap's note on its way, and each pad shown.
  bool centre_moving = false, down_left_moving = false, up_left_moving = false, up_right_moving = false,
       down_right_moving = false;
  bool centre_shown = false, down_left_shown = false, up_left_shown = false, up_right_shown = false,
       down_right_shown = false;
  // Each pad drawn pressed (the frame of its picture).
  int centre_pressed = 0, down_left_pressed = 0, up_left_pressed = 0, up_right_pressed = 0, down_right_pressed = 0;
  bool hold_moving = false;
  double head = 1070, fin = 1700;
  bool hold_checked = false;  // the hold's head has been judged
  double alpha = 1;
  engine::Timer hold_timer{*this, [this] { bring_hold(); }};            // after the taps
  engine::Timer closing_timer{*this, [this] { next_closing_text(); }};  // the closing texts

 private:
  void bring_hold();
  void next_closing_text();
  bool waiting_for_answer(engine::Timer& timer);
  void run_taps();
  void run_hold();
  void release_pads();
  void finish();
  void keep_music_looping();
  void show_perfect(int flash_panel);
  bool centre_held() const;
  void draw_pad_keys(engine::Graphics& g);  // each shown pad's key, without a touch screen

  double alpha_speed_ = -0.02;
  // What holds each pressed pad down: a touch, or (for the keyboard and the dance mat)
  // the panel itself. Index: the tap's order.
  long holding_touch_[5] = {};
  bool held_by_panel_[5] = {};
  bool music_loops_ = true;
  bool finished_ = false;
  int leave_question_ = 0;    // "Leave the tutorial?" while it is open
  double paused_moment_ = 0;  // where the opening texts stopped for the question
  bool life_shown_ = false;   // the life bar is on the screen
};

}  // namespace play

#pragma once
// The main menu `MainMenu`: a carousel of five entries (Play, Ranking, Profile,
// Settings, How to play) moved by swipes or the arrow keys and entered by a double tap
// (or Enter), and the credits button; Back returns to the title screen.
#include <array>

#include "ui/screen_frame.hpp"

namespace shell {

inline constexpr int menu_entries = 5;

class MainMenu : public game::GameObject {
 public:
  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;

  // -1 previous, 1 next; ignored while a move runs. False when ignored.
  bool start_move(int direction);
  bool moving() const { return move_ != 0; }
  bool armed() const { return armed_; }
  bool credits_focused() const { return credits_focused_; }
  double entry_x(int slot) const { return x_[slot]; }
  double entry_alpha(int slot) const { return alpha_[slot]; }

 private:
  void run_intro();
  void run_move();
  void read_touches();
  void read_keys();
  void enter();
  void rest_carousel();

  ui::ScreenFrame* frame_ = nullptr;
  // Opening: the band slides in, then the character.
  double band_x_ = -192, character_x_ = 100, character_alpha_ = 0;
  // Carousel slots: previous, current, next.
  std::array<double, 3> x_{}, alpha_{};
  ui::Pulse entry_scale_{1, -0.002, 0.9, 1};
  int move_ = 0;
  // The swipe follows one touch from its press to its release.
  long swipe_touch_ = 0;
  bool swiping_ = false;
  double swipe_x0_ = 0, swipe_y0_ = 0, swipe_x_ = 0, swipe_y_ = 0;
  int swipe_frames_ = 0;
  bool armed_ = false;
  engine::Timer disarm_timer_{*this, [this] { armed_ = false; }};  // the second tap's time
  // The credits button: pressed by a touch (held inside it) or focused by the keyboard.
  bool credits_pressed_ = false, credits_focused_ = false;
  long credits_touch_ = 0;
  bool left_ = false;
};

}  // namespace shell

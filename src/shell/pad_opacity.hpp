#pragma once
// The pad opacity screen `PadOpacity`: a slider along a bar sets how opaque the touch pads
// of play are, from 0 to 100 % in steps of 1 %, with a pad drawn at that opacity as a
// preview. Touch drags the slider (or puts it where the bar is pressed); Left and Right
// move it one step, faster while held. Back stores the opacity and returns to the settings.
#include "ui/screen_frame.hpp"

namespace shell {

class PadOpacity : public game::GameObject {
 public:
  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;

  static constexpr double bar_x = 480, bar_y = 250;
  double left_limit() const { return left_; }
  double right_limit() const { return right_; }
  double slider_x() const { return slider_x_; }

 private:
  void move_slider_to(double x);
  void read_touches();
  void read_keys();

  double left_ = 0, right_ = 0, slider_x_ = 0;
  bool grabbed_ = false;
  long grab_touch_ = 0;
  double grab_offset_ = 0;
  int held_frames_ = 0;  // Left or Right held this long repeats its step
  bool left_screen_ = false;
};

}  // namespace shell

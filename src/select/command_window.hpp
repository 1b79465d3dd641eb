#pragma once
// The command window: the play options, in a panel that opens over the level choice after
// the lower panels are stepped in turn three times (down-left, down-right, ...). Rows are
// chosen with the lower panels and entered with a start tap; inside a row the lower panels
// move through its values and a start tap applies one. The upper panels step back out.
// The last row puts every option back to its default at a start tap. Each row shows what
// is in force; each value its full name, whether it is on and what it does.
// The object also draws the options in force beside the level choice and the bottom bar.
#include <array>

#include "select/play_option_table.hpp"
#include "ui/screen_frame.hpp"

namespace selection {

class SongWheel;

class CommandWindow : public game::GameObject {
 public:
  enum class State { closed, opening, row_choice, entering, value_choice, leaving, closing };
  static constexpr int open_sequence_length = 6;

  void step() override;
  void draw_overlay(engine::Graphics& g) override;

  // True while the window is fully open or closing: the wheel leaves the panels to it.
  bool open() const { return state_ != State::closed && state_ != State::opening; }
  State state() const { return state_; }
  int sequence() const { return sequence_; }
  OptionRow row() const { return static_cast<OptionRow>(row_); }
  int cursor() const { return cursor_; }
  double status_alpha() const { return status_alpha_; }

 private:
  int entries(int row) const;
  void read_input(bool button);
  void move_cursor(int direction);
  void run_animations();
  void draw_window(engine::Graphics& g);
  void draw_status_column(engine::Graphics& g);
  void draw_value(engine::Graphics& g, int entry, double x, double y, double alpha);
  void turn_status_label();

  State state_ = State::closed;
  int sequence_ = 0;
  int row_ = 0, cursor_ = 0;
  double height_ = 0;
  std::array<double, option_row_count> title_x_{480, 480, 480, 480, 480, 480};
  // The value slide: -1 to the previous value, 1 to the next, with its frames so far.
  int value_slide_ = 0, value_slide_frames_ = 0;
  ui::Pulse highlight_{0.4, 0.04, 0, 1};
  double status_alpha_ = 0;
  engine::Timer label_timer_{*this, [this] { turn_status_label(); }};
};

}  // namespace selection

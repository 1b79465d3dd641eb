#pragma once
// The settings screen `SettingsScreen`: the switches (vibration, break stage, keep login),
// the way to Keys & mat, the song offset, the pad positions and opacity, the sync screen,
// reloading the songs, the problem report and the song selection's time limit. The
// switches are stored when the screen is left with Back; the song offset and the time
// limit at once.
#include "shell/settings_boxes.hpp"
#include "ui/screen_controls.hpp"
#include "ui/screen_frame.hpp"

namespace shell {

// The screen's controls, in the order of their areas.
enum class SettingsControl {
  vibration,
  break_stage,
  keys_and_mat,
  keep_login,
  song_offset,
  pad_positions,
  reload_songs,
  sync,
  report_problem,
  pad_opacity,
  selection_time_limit,
};

class SettingsScreen : public game::GameObject {
 public:
  SettingsScreen();
  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;
  void draw_overlay(engine::Graphics& g) override;  // the title, on the screen frame's top bar
  void async_http(const engine::HttpEvent& event) override;
  void async_dialog(const engine::DialogEvent& event) override;

  // What a touch or Enter on the control does.
  void act(SettingsControl control);
  bool report_sending() const { return report_request_ != 0; }
  const ui::ScreenControls& controls() const { return controls_; }

 private:
  void report_problem();
  void send_problem(std::string text);  // the answer to the problem dialog
  void leave();
  void go_to(const char* screen);

  ui::ScreenFrame* frame_ = nullptr;
  ui::ScreenControls controls_;
  int offset_dialog_ = 0;
  int problem_dialog_ = 0;
  int report_request_ = 0;  // the problem report that is out, 0 when none
  bool left_ = false;
};

}  // namespace shell

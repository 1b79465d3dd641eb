// Writes a picture of every shell screen and of the tutorial's stages into a folder:
//   shell_screenshots OUTPUT_FOLDER
#include <filesystem>
#include <iostream>
#include <string>

#include "shell_driver.hpp"

namespace {

struct Shots : shell_testing::ShellFixture {
  std::string folder;
  int written = 0;
  void shot(const std::string& name) {
    engine.capture_next_frame(folder + "/" + name + ".png");
    frames(1);
    std::cout << folder << "/" << name << ".png\n";
    ++written;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: shell_screenshots OUTPUT_FOLDER\n";
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  {
    Shots s;
    s.folder = argv[1];
    s.game.settings.tutorial_done = 1;
    s.engine.start("title_screen");
    s.frames(60);
    s.shot("title_screen");
    s.engine.goto_screen("main_menu");
    s.frames(10);
    s.shot("main_menu_opening");
    s.frames(60);
    s.shot("main_menu");
    s.host.tap_key(engine::keys::left);
    s.frames(8);
    s.shot("main_menu_moving");
    s.frames(30);
    s.host.tap_key(engine::keys::down);
    s.frames(20);
    s.shot("main_menu_credits_focused");
    s.engine.goto_screen("loading_screen");
    s.frames(1);
    s.shot("loading_screen");
    s.engine.goto_screen("credits");
    s.frames(1100);  // the text starts below the screen
    s.shot("credits");
    for (const char* stand_in : {"song_selection", "ranking", "login", "profile", "settings"}) {
      s.engine.goto_screen(stand_in);
      s.frames(60);
      s.shot(std::string("stand_in_") + stand_in);
    }
  }
  {
    Shots s;
    s.folder = argv[1];
    s.engine.register_screen("blank", 960, 540, [](engine::Screen&) {});
    s.engine.start("title_screen");
    s.frames(30);
    s.engine.screen().create<game::Fade>();
    s.frames(9);
    s.shot("fade_half");
    s.engine.goto_screen("how_to_play");
    s.frames(119);
    s.shot("tutorial_1_welcome");
    s.frames(250);
    s.shot("tutorial_2_basics");
    s.run_until([&] { return s.tutorial()->c_move && s.tutorial()->_y[0] < 300; }, 1000);
    s.shot("tutorial_3_centre_note_rising");
    s.run_until([&] { return s.note_waits(); }, 1000);
    s.frames(100);
    s.shot("tutorial_4_press_the_steps");
    s.host.touch_down(1, 700, 270);
    s.frames(3);
    s.shot("tutorial_5_centre_perfect");
    s.host.touch_up(1, 700, 270);
    for (int i = 1; i < 5; ++i) {
      s.run_until([&] { return s.note_waits(); }, 1000);
      if (i == 3) s.shot("tutorial_6_up_right_waits");
      s.tap(shell_testing::tutorial_pads[i].x, shell_testing::tutorial_pads[i].y);
    }
    s.run_until([&] { return s.tutorial()->long_move && s.tutorial()->head < 300; }, 1000);
    s.shot("tutorial_7_hold_rising");
    s.run_until([&] { return s.tutorial()->head == 80; }, 1000);
    s.host.touch_down(2, 226, 270);
    s.frames(60);
    s.shot("tutorial_8_hold_held");
    s.run_until([&] { return s.tutorial()->stage_tuto == 9; }, 1000);
    s.host.touch_up(2, 226, 270);
    s.run_until([&] { return s.tutorial()->stage_tuto == 10; }, 1000);
    s.frames(105);
    s.shot("tutorial_9_easy");
    s.run_until([&] { return s.tutorial()->stage_tuto == 12; }, 1000);
    s.frames(105);
    s.shot("tutorial_10_lets_go");
  }
  return 0;
}

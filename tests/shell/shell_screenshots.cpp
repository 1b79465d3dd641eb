// Writes a picture of every shell screen and of the tutorial's stages into a folder:
//   shell_screenshots OUTPUT_FOLDER
#include <filesystem>
#include <iostream>
#include <string>

#include "shell/sync_screen.hpp"
#include "shell_driver.hpp"

namespace {

// Drives the real screens through the shared fixture and saves a frame of each state worth seeing.
// main works in separate blocks, each with its own Shots, so settings, held keys and timing from
// one block do not reach the next. Within a block the order matters: input and waits bring a
// screen to the wanted state, the picture is taken, and held touches or keys are released
// afterwards. Frames are counted, not timed, and each picture itself uses up one frame.
struct Shots : shell_testing::ShellFixture {
  std::string folder;
  int written = 0;
  void shot(const std::string& name) {
    // The capture is only requested here; the frame run next is the one saved. A wait of 60 frames
    // before a shot therefore pictures the 61st.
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
    // The text starts at y 863 and rises half a pixel a frame, so after 1100 frames it is near 863
    // - 550 = 313.
    s.frames(1100);  // the text starts below the screen
    s.shot("credits");
  }
  {
    // The settings and their screens.
    Shots s;
    s.folder = argv[1];
    s.game.settings.vibrate = true;
    s.game.settings.song_offset_ms = 24;
    s.engine.start("settings");
    s.frames(60);
    s.host.tap_key(engine::keys::down);
    s.frames(2);
    s.shot("settings");
    s.engine.goto_screen("pad_opacity");
    s.frames(2);
    for (int i = 0; i < 35; ++i) {
      s.host.tap_key(engine::keys::left);
      s.frames(1);
    }
    s.frames(30);
    s.shot("pad_opacity");
    s.engine.goto_screen("pad_positions");
    s.frames(30);
    s.shot("pad_positions_choice");
    s.tap(380, 290);
    s.host.touch_down(1, 735, 270);
    s.frames(1);
    // The finger stays down through the picture, 35 left of and 20 above where it pressed, so the
    // drag is shown before the release ends it.
    s.host.touch_move(1, 700, 250);
    s.frames(2);
    s.shot("pad_positions_single");
    s.host.touch_up(1, 700, 250);
    s.frames(1);
    s.engine.goto_screen("pad_positions");
    s.frames(2);
    s.tap(580, 290);
    s.frames(2);
    s.shot("pad_positions_double");
    // By keyboard: the second pad chosen and moved.
    s.host.tap_key(engine::keys::tab);
    s.frames(1);
    s.host.key_down(engine::keys::up);
    s.frames(30);
    s.host.key_up(engine::keys::up);
    s.frames(1);
    s.shot("pad_positions_keyboard");
    s.engine.goto_screen("keys_and_mat");
    s.frames(30);
    s.host.tap_key(engine::keys::down);
    s.host.tap_key(engine::keys::down);
    s.frames(1);
    s.host.tap_key(engine::keys::enter);
    s.frames(3);
    s.shot("keys_and_mat_waiting_for_a_key");
    s.host.tap_key('K');
    s.frames(3);
    s.shot("keys_and_mat_after_a_key");
    // The test row with two panels held and the time between presses, and a debounce.
    s.tap(540, 390);
    s.tap(540, 390);
    // Each press is down for 2 frames and up for 9, so presses start 11 frames apart, about 183 ms
    // at 60 frames a second.
    for (engine::Key panel : {'Z', 'V', 'Z'}) {
      s.host.key_down(panel, 3000);
      s.frames(2);
      s.host.key_up(panel);
      s.frames(9);
    }
    s.host.key_down('Z');
    s.host.key_down('E');
    s.host.key_down('G');
    s.frames(2);
    s.shot("keys_and_mat_test_row");
    // Released only after the picture, and before the next screen opens, so no panel is still held
    // there.
    for (engine::Key panel : {'Z', 'E', 'G'}) s.host.key_up(panel);
    s.frames(1);
    s.engine.goto_screen("sync");
    s.frames(30);
    s.shot("sync_ready");
    s.host.tap_key(engine::keys::enter);
    s.frames(1);
    const double lateness[] = {31, 12, 40, 25, -6, 18, 27, 22, 35, 19, 29, 15, 24, 30, 21, 26};
    for (int beat = 0; beat < 16; ++beat) {
      // The music position is set before the key's frame runs, so each press lands at a chosen
      // distance from its beat. Beat 4 has -6, a press before the beat; the others come after
      // theirs.
      s.device.music_position = shell::sync_beat_time(beat) + lateness[beat];
      s.host.tap_key('S');
      s.frames(1);
      if (beat == 9) s.shot("sync_presses");
    }
    s.frames(2);
    s.shot("sync_result");
  }
  {
    // On a touch screen, with the last plays' offset offered.
    Shots s;
    s.folder = argv[1];
    s.host.set_touch_screen(true);
    // Filled in before the screen starts, so the values are already there when it opens.
    s.game.play.timing.recent_medians = {10, 30, 14};
    s.engine.start("sync");
    s.frames(30);
    s.shot("sync_ready_touch");
  }
  {
    Shots s;
    s.folder = argv[1];
    s.engine.register_screen("blank", 960, 540, [](engine::Screen&) {});
    s.engine.start("title_screen");
    s.frames(30);
    s.engine.screen().create<ui::Fade>(game::screens::tutorial);
    // Nine frames and the shot's own make ten, where the fade's alpha is 0.5.
    s.frames(9);
    s.shot("fade_half");
    s.engine.goto_screen("how_to_play");
    s.frames(119);
    s.shot("tutorial_1_welcome");
    s.frames(250);
    s.shot("tutorial_2_basics");
    s.host.tap_key(engine::keys::back);
    s.frames(2);
    s.shot("tutorial_leave_question");
    s.engine.dialogs().answer({false, ""});
    s.frames(1);
    // Notes rise towards y 80, where they wait, so a y below 300 catches this one still on its
    // way.
    s.run_until([&] { return s.tutorial()->centre_moving && s.tutorial()->note_y < 300; }, 1000);
    s.shot("tutorial_3_centre_note_rising");
    s.run_until([&] { return s.note_waits(); }, 1000);
    s.frames(100);
    s.shot("tutorial_4_press_the_steps");
    // Pressed by hand instead of with tap, which would lift the finger before the picture. This
    // takes the first note, so the loop below starts at pad 1.
    s.host.touch_down(1, 700, 270);
    s.frames(3);
    s.shot("tutorial_5_centre_perfect");
    s.host.touch_up(1, 700, 270);
    for (int i = 1; i < 5; ++i) {
      s.run_until([&] { return s.note_waits(); }, 1000);
      // Must come between the wait and the tap, since the tap takes the waiting note.
      if (i == 3) s.shot("tutorial_6_up_right_waits");
      s.tap(shell_testing::tutorial_pads[i].x, shell_testing::tutorial_pads[i].y);
    }
    s.run_until([&] { return s.tutorial()->hold_moving && s.tutorial()->head < 300; }, 1000);
    s.shot("tutorial_7_hold_rising");
    s.run_until([&] { return s.tutorial()->head == 80; }, 1000);
    s.frames(2);
    s.shot("tutorial_7_hold_waits");
    // Finger 2 stays on the centre through the picture and until stage 9, which marks the end of
    // the hold; only then is it lifted.
    s.host.touch_down(2, 226, 270);
    s.frames(60);
    s.shot("tutorial_8_hold_held");
    s.run_until([&] { return s.tutorial()->stage == 9; }, 1000);
    s.host.touch_up(2, 226, 270);
    s.run_until([&] { return s.tutorial()->stage == 10; }, 1000);
    s.frames(105);
    s.shot("tutorial_9_easy");
    s.run_until([&] { return s.tutorial()->stage == 12; }, 1000);
    s.frames(105);
    s.shot("tutorial_10_lets_go");
  }
  return 0;
}

#pragma once
// Driving the shell's screens like a player: taps, swipes, keys, and waiting for a screen.
#include <functional>
#include <string>

#include "play/life_bar.hpp"
#include "play/tutorial.hpp"
#include "support/game_fixture.hpp"
#include "ui/fade.hpp"

namespace shell_testing {

// A point inside the pad area of each of the tutorial's five taps, in their order.
struct Point {
  double x, y;
};
inline constexpr Point tutorial_pads[5] = {{700, 270}, {90, 420}, {90, 110}, {860, 110}, {860, 420}};
inline constexpr Point tutorial_centre = {226, 270};

struct ShellFixture : testing_support::GameFixture {
  std::string shown() { return engine.screen().name(); }

  void tap(double x, double y, long id = 1) {
    host.touch_down(id, x, y);
    frames(1);
    host.touch_up(id, x, y);
    frames(1);
  }
  void key(engine::Key key) {
    host.tap_key(key);
    frames(1);
  }
  // A straight swipe of `frames_long` frames after the press, at (dx, dy) per frame.
  void swipe(double x, double y, double dx, double dy, int frames_long) {
    host.touch_down(1, x, y);
    frames(1);
    for (int i = 1; i <= frames_long; ++i) {
      double xi = x + dx * i, yi = y + dy * i;
      if (i < frames_long) {
        host.touch_move(1, xi, yi);
      } else {
        host.touch_up(1, xi, yi);
      }
      frames(1);
    }
  }
  // Runs frames until `done` holds, at most `limit`; the frames run, or -1.
  int run_until(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return i;
      frames(1);
    }
    return done() ? limit : -1;
  }
  int run_until_screen(const std::string& name, int limit) {
    return run_until([&] { return shown() == name; }, limit);
  }

  play::Tutorial* tutorial() { return engine.screen().find<play::Tutorial>(); }
  // Takes each of the five notes as it waits on the receptor row, then holds the centre
  // until the hold has run out. False when a note or the hold never came.
  bool play_tutorial_taps_and_hold() {
    for (const Point& pad : tutorial_pads) {
      if (run_until([&] { return note_waits(); }, 1200) < 0) return false;
      tap(pad.x, pad.y);
    }
    if (run_until([&] { return tutorial() && tutorial()->hold_moving; }, 400) < 0) return false;
    host.touch_down(2, tutorial_centre.x, tutorial_centre.y);
    bool ended = run_until([&] { return tutorial() && tutorial()->stage == 9; }, 900) >= 0;
    host.touch_up(2, tutorial_centre.x, tutorial_centre.y);
    frames(1);
    return ended;
  }
  bool note_waits() {
    auto* t = tutorial();
    return t && t->note_y == 80 &&
           (t->centre_moving || t->down_left_moving || t->up_left_moving || t->up_right_moving || t->down_right_moving);
  }
};

}  // namespace shell_testing

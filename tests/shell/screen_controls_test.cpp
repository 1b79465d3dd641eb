// The menu screens' controls: where the keyboard's and the mat's focus goes, what acts, and
// what a touch presses.
#include <gtest/gtest.h>

#include "engine/input.hpp"
#include "ui/screen_controls.hpp"

namespace {

// Two fields above each other, two buttons side by side under them, a choice that steps
// under those, and an arrow on the choice that only the finger presses.
enum { first_field, second_field, left_button, right_button, choice, arrow };
ui::ScreenControls form() {
  ui::ScreenControls c;
  c.add({100, 0, 300, 40});
  c.add({100, 60, 300, 100});
  c.add({100, 120, 180, 160});
  c.add({220, 120, 300, 160});
  c.add({100, 180, 300, 220}, true, true);
  c.add({100, 180, 130, 220}, false);
  return c;
}

enum class Move { left, right, up, down, tab, shift_tab };

// One frame with the move made by the keys (Left and Right also as a mat's lower panels).
ui::ControlEvent press(ui::ScreenControls& c, Move move) {
  engine::Input input;
  input.begin_frame();
  game::MenuActions menu;
  switch (move) {
    case Move::left: menu.previous = true; break;
    case Move::right: menu.next = true; break;
    case Move::up: menu.up = true; break;
    case Move::down: menu.down = true; break;
    case Move::shift_tab: input.host_key(engine::keys::shift, true); [[fallthrough]];
    case Move::tab: input.host_key(engine::keys::tab, true); break;
  }
  input.end_of_events();
  return c.update(input, menu);
}

TEST(ScreenControls, TheFocusGoesToTheNearestControlThatWayOrWalksTheOrderAndSkipsTheFingersOnly) {
  struct Case {
    int from;
    Move move;
    int to;
  } cases[] = {
      {first_field, Move::down, second_field},
      {second_field, Move::down, choice},  // straight ahead before nearer ones aside
      {left_button, Move::right, right_button},
      {right_button, Move::up, second_field},
      {first_field, Move::up, first_field},  // nothing above: it stays
      // Nothing lies that way: a mat's lower panels walk the order; Tab walks it around
      // the ends, past the arrow.
      {right_button, Move::right, choice},
      {left_button, Move::left, second_field},
      {choice, Move::tab, first_field},
      {first_field, Move::shift_tab, choice},
      {left_button, Move::tab, right_button},
  };
  for (const Case& c : cases) {
    ui::ScreenControls controls = form();
    controls.set_focus(c.from);
    EXPECT_EQ(press(controls, c.move).control, -1) << c.from;
    EXPECT_EQ(controls.focus(), c.to) << "from " << c.from << " by move " << int(c.move);
  }
}

TEST(ScreenControls, EnterOrSpaceActsOnTheFocusAndAChoiceTakesLeftAndRightItself) {
  ui::ScreenControls controls = form();
  controls.set_focus(choice);
  const ui::ControlEvent stepped = press(controls, Move::left);
  EXPECT_EQ(stepped.control, choice);
  EXPECT_EQ(stepped.step, -1);
  EXPECT_EQ(controls.focus(), choice);

  engine::Input input;
  input.begin_frame();
  input.host_key(engine::keys::space, true);
  input.end_of_events();
  const ui::ControlEvent by_space = controls.update(input, {});
  EXPECT_EQ(by_space.control, choice);
  EXPECT_EQ(by_space.step, 0);
  EXPECT_EQ(controls.update(engine::Input(), {.enter = true}).control, choice);

  // Where any key may be a panel's, Tab and Space leave the controls alone.
  controls.take_tab_and_space(false);
  EXPECT_EQ(controls.update(input, {}).control, -1);
  EXPECT_EQ(press(controls, Move::tab).control, -1);
  EXPECT_EQ(controls.focus(), choice);
}

TEST(ScreenControls, ATouchActsWhenLetGoInsideWhatItPressed) {
  ui::ScreenControls controls = form();
  engine::Input input;
  const auto frame = [&](const auto& feed) {
    input.begin_frame();
    feed();
    input.end_of_events();
    return controls.update(input, {});
  };
  EXPECT_EQ(frame([&] { input.host_touch_down(1, 260, 140); }).control, -1);
  EXPECT_TRUE(controls.pressed(right_button));
  EXPECT_EQ(controls.scale(right_button), 0.9);
  EXPECT_EQ(controls.focus(), right_button);
  // Let go outside: nothing acts.
  EXPECT_EQ(frame([&] { input.host_touch_up(1, 260, 300); }).control, -1);
  EXPECT_FALSE(controls.pressed(right_button));

  // The arrow lies on the choice and acts, not the choice; the focus stays where it was.
  frame([&] { input.host_touch_down(2, 110, 200); });
  EXPECT_EQ(frame([&] { input.host_touch_up(2, 110, 200); }).control, arrow);
  EXPECT_EQ(controls.focus(), right_button);
}

}  // namespace

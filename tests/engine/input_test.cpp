// Keys, touches, touch regions and controller buttons as the objects see them per frame.
#include <gtest/gtest.h>

#include "engine/input.hpp"

namespace {

using engine::Input;
using engine::Rect;

void frame(Input& input, auto&& events) {
  input.begin_frame();
  events(input);
  input.end_of_events();
}

TEST(Input, KeysArePressedHeldAndReleasedPerFrame) {
  Input in;
  frame(in, [](Input& i) { i.host_key('Z', true); });
  EXPECT_TRUE(in.key_pressed('Z'));
  EXPECT_TRUE(in.key_down('Z'));
  frame(in, [](Input&) {});
  EXPECT_FALSE(in.key_pressed('Z'));
  EXPECT_TRUE(in.key_down('Z'));
  frame(in, [](Input& i) { i.host_key('Z', false); });
  EXPECT_TRUE(in.key_released('Z'));
  EXPECT_FALSE(in.key_down('Z'));
  // A tap shorter than a frame is still a press and a release.
  frame(in, [](Input& i) {
    i.host_key('Q', true);
    i.host_key('Q', false);
  });
  EXPECT_TRUE(in.key_pressed('Q'));
  EXPECT_TRUE(in.key_released('Q'));
  EXPECT_FALSE(in.key_down('Q'));
}

TEST(Input, EachTouchRegionHoldsItsOwnKeyWithTwoTouchesAtOnce) {
  Input in;
  in.add_touch_region(Rect{0, 0, 100, 100}, 'Z');
  in.add_touch_region(Rect{200, 0, 300, 100}, 'C');
  frame(in, [](Input& i) {
    i.host_touch_down(1, 50, 50);
    i.host_touch_down(2, 250, 50);
  });
  EXPECT_TRUE(in.key_pressed('Z'));
  EXPECT_TRUE(in.key_pressed('C'));
  frame(in, [](Input& i) { i.host_touch_up(1, 50, 50); });
  EXPECT_TRUE(in.key_released('Z'));
  EXPECT_FALSE(in.key_down('Z'));
  EXPECT_TRUE(in.key_down('C'));
  EXPECT_FALSE(in.key_pressed('C'));
  // Sliding out of a region lets its key go; sliding into another presses that one.
  frame(in, [](Input& i) { i.host_touch_move(2, 60, 60); });
  EXPECT_TRUE(in.key_released('C'));
  EXPECT_TRUE(in.key_pressed('Z'));
}

TEST(Input, KeyboardAndRegionHoldingOneKeyReleaseOnlyWhenBothLetGo) {
  Input in;
  in.add_touch_region(Rect{0, 0, 100, 100}, 'S');
  frame(in, [](Input& i) {
    i.host_key('S', true);
    i.host_touch_down(1, 10, 10);
  });
  frame(in, [](Input& i) { i.host_key('S', false); });
  EXPECT_TRUE(in.key_down('S'));
  EXPECT_FALSE(in.key_released('S'));
  frame(in, [](Input& i) { i.host_touch_up(1, 10, 10); });
  EXPECT_TRUE(in.key_released('S'));
}

TEST(Input, ControllerButtonsPlayTheirMappedKeys) {
  Input in;
  in.set_button_map({{0, 'Z'}, {3, 'E'}});
  frame(in, [](Input& i) {
    i.host_button(3, true);
    i.host_button(7, true);  // unmapped: nothing
  });
  EXPECT_TRUE(in.key_pressed('E'));
  frame(in, [](Input& i) { i.host_button(3, false); });
  EXPECT_TRUE(in.key_released('E'));
}

}  // namespace

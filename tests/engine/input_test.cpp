// Keys, touches, touch regions and controller buttons as the objects see them per frame,
// with the time within the frame of each change.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/dialogs.hpp"
#include "engine/input.hpp"
#include "engine/input_script.hpp"
#include "engine/sdl/sdl_host.hpp"

namespace {

using engine::Input;
using engine::Rect;

// Puts the host's events between begin_frame() and end_of_events(), the order the queries
// afterwards depend on. This form gives no frame length, for tests that don't look at times.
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
  // A frame without events ends the press but not the hold: key_pressed() covers the frame of the
  // change, key_down() lasts until the release.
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

using engine::InputSource;
using engine::TimedInput;

// The same with the frame's length in microseconds, which is the latest time a change in the frame
// can have.
void frame(Input& input, int64_t frame_micros, auto&& events) {
  input.begin_frame();
  events(input);
  input.end_of_events(frame_micros);
}

TEST(Input, TouchRegionsHoldTheirTargetsTimedAsTheTouchesThatMoveThem) {
  Input in;
  // The last argument is the target that timed_inputs() reports as its code. The gap between x 100
  // and x 200 belongs to neither region.
  in.add_touch_region(Rect{0, 0, 100, 100}, 1);
  in.add_touch_region(Rect{200, 0, 300, 100}, 5);
  // The touches are given out of time order, 3000 before 1000, to show that timed_inputs() sorts
  // them.
  frame(in, 16667, [](Input& i) {
    i.host_touch_down(1, 50, 50, 3000);
    i.host_touch_down(2, 250, 50, 1000);
  });
  EXPECT_EQ(in.timed_inputs(),
            (std::vector<TimedInput>{{InputSource::region, 5, true, 1000}, {InputSource::region, 1, true, 3000}}))
      << "two touches at once, in time order";
  frame(in, 16667, [](Input& i) {
    i.host_touch_up(1, 50, 50, 2000);
    i.host_touch_move(2, 60, 60, 9000);  // slides from the second region into the first
  });
  // Finger 1 was on the region when the frame began, so this holds although it lifts at 2000
  // within the frame.
  EXPECT_TRUE(in.held_at_frame_start(InputSource::region, 1));
  // Finger 1 lets go of target 1 at 2000. Finger 2's one move at 9000 then gives two changes with
  // the same time, the release of 5 before the press of 1.
  EXPECT_EQ(in.timed_inputs(), (std::vector<TimedInput>{{InputSource::region, 1, false, 2000},
                                                        {InputSource::region, 5, false, 9000},
                                                        {InputSource::region, 1, true, 9000}}));
  // A tap shorter than a frame is a step and a release; a time past the frame's end
  // counts at its end.
  frame(in, 16667, [](Input& i) {
    i.host_touch_up(2, 60, 60, 500);
    i.host_touch_down(3, 250, 50, 4000);
    i.host_touch_up(3, 250, 50, 40000);
  });
  // The release given at 40000 is reported at 16667, the length of the frame.
  EXPECT_EQ(in.timed_inputs(), (std::vector<TimedInput>{{InputSource::region, 1, false, 500},
                                                        {InputSource::region, 5, true, 4000},
                                                        {InputSource::region, 5, false, 16667}}));
}

// A button counts as held while at least one controller holds it, so unplugging one mat releases
// just the buttons no other mat holds down.
TEST(Input, AControllerUnpluggedLetsGoOfItsButtons) {
  Input in;
  frame(in, 16667, [](Input& i) {
    i.host_controller_added(0, "Mat A");
    i.host_controller_added(1, "Mat B");
    i.host_button(0, 2, true, 1000);
    i.host_button(1, 2, true, 2000);  // the same button on the other mat: still one button
    i.host_button(0, 4, true, 3000);
  });
  // Buttons 2 and 4 both went down in this frame; the one reported is 2.
  EXPECT_EQ(in.button_pressed(), 2);
  EXPECT_EQ(in.timed_inputs(),
            (std::vector<TimedInput>{{InputSource::button, 2, true, 1000}, {InputSource::button, 4, true, 3000}}));
  // The mat goes without a release event for its buttons. Button 4 gets one at the time of the
  // removal, 5000.
  frame(in, 16667, [](Input& i) { i.host_controller_removed(0, 5000); });
  ASSERT_EQ(in.controller_changes().size(), 1u);
  EXPECT_FALSE(in.controller_changes()[0].connected);
  EXPECT_EQ(in.controller_changes()[0].name, "Mat A");
  EXPECT_EQ(in.timed_inputs(), (std::vector<TimedInput>{{InputSource::button, 4, false, 5000}}))
      << "button 2 is still held on the other mat";
  // With the second mat gone nothing holds button 2 any longer, so now it is released, at time 0.
  frame(in, 16667, [](Input& i) { i.host_controller_removed(1, 0); });
  EXPECT_EQ(in.timed_inputs(), (std::vector<TimedInput>{{InputSource::button, 2, false, 0}}));
  EXPECT_FALSE(in.held_at_frame_start(InputSource::button, 4));
}

}  // namespace

namespace {

// The timed input of `pellomira --input`: each line's events reach the input in its frame.
TEST(InputScript, EventsReachTheInputInTheirFrameAndAnswersTheDialogs) {
  std::string error;
  auto script = engine::InputScript::parse(R"(# a comment line
0 key down Return   # and a trailing comment
1 key up Return
2 touch down 100 200
3 touch move 110 210 1
4 touch up
5 answer no
)",
                                           error);
  ASSERT_TRUE(script) << error;
  engine::Input input;
  engine::Dialogs dialogs;
  // Hides the frame() helpers above. The script is fed where the host's events would come, between
  // begin_frame() and end_of_events().
  const auto frame = [&](int64_t f) {
    input.begin_frame();
    script->feed(f, input, dialogs);
    input.end_of_events();
  };
  frame(0);
  EXPECT_TRUE(input.key_pressed(engine::keys::enter));
  frame(1);
  EXPECT_TRUE(input.key_released(engine::keys::enter));
  frame(2);
  ASSERT_EQ(input.touches().size(), 1u);
  EXPECT_TRUE(input.touches()[0].pressed);
  EXPECT_DOUBLE_EQ(input.touches()[0].x, 100);
  // The touch went down without a finger number and this move names finger 1, so 1 is the finger
  // meant when none is given.
  frame(3);
  EXPECT_DOUBLE_EQ(input.touches()[0].y, 210);
  frame(4);
  EXPECT_TRUE(input.touches()[0].released);
  // The answer is fed before a question is open and has to be kept until one is.
  frame(5);
  dialogs.ask_question("Quit?");
  const auto answers = dialogs.take_async_answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok) << "the scripted 'no' answers the question that opens next";
  EXPECT_EQ(script->last_frame(), 5);
}

// Two keys sharing a name would fail here, since a name reads back as one key. That is why the
// numpad's 5 is "Keypad 5" and not "5".
TEST(InputScript, EveryKeysShownNameReadsBackAsThatKey) {
  // settings.dat keeps the panels' keys by these names.
  for (engine::Key key = 0; key < engine::keys::count; ++key)
    EXPECT_EQ(engine::key_from_name(engine::key_name(key)), key) << engine::key_name(key);
  EXPECT_EQ(engine::key_name(engine::keys::numpad0 + 5), "Keypad 5");
  EXPECT_EQ(engine::key_name(engine::keys::semicolon), ";");
}

TEST(InputScript, KeyNamesAndBadLines) {
  EXPECT_EQ(engine::key_from_name("Return"), engine::keys::enter);
  EXPECT_EQ(engine::key_from_name("escape"), engine::keys::escape);
  EXPECT_EQ(engine::key_from_name("z"), engine::Key('Z'));
  // The function keys follow one another from f1, so F5 is f1 + 4.
  EXPECT_EQ(engine::key_from_name("F5"), engine::keys::f1 + 4);
  EXPECT_EQ(engine::key_from_name("Hyper"), std::nullopt);
  struct Case {
    const char* line;
    const char* error;
  };
  // The frame numbers may not go down from one line to the next: 9 and then 5 is refused, and the
  // error names the second line.
  for (const Case& c : {Case{"x key down Z", "line 1: a line starts with its frame number"},
                        Case{"5 key down\n", "line 1: key down needs a key name"},
                        Case{"5 key down Hyper", "line 1: unknown key name 'Hyper'"},
                        Case{"5 touch down 10", "line 1: touch down needs X Y [FINGER]"},
                        Case{"9 key up Z\n5 key down Z", "line 2: frame 5 comes before the frame of the line above"},
                        Case{"5 answer maybe", "line 1: expected"}}) {
    std::string error;
    EXPECT_FALSE(engine::InputScript::parse(c.line, error)) << c.line;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.line << " gave: " << error;
  }
}

}  // namespace

namespace {

// The window's events carry the time they came at, within the frame that reads them.
TEST(SdlHost, AKeyIsTimedFromTheStartOfTheFrameThatReadsIt) {
  engine::SdlHost host;
  Input input;
  // The first call marks the start of the frame and the second, below, returns its length in
  // seconds; the key is pushed between the two.
  host.next_frame();  // a frame starts
  const uint64_t start = SDL_GetPerformanceCounter();
  SDL_Delay(6);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.state = SDL_PRESSED;
  key.key.keysym.sym = SDLK_k;
  // SDL stamps the event with its millisecond clock as it is pushed, so the delay before it shows
  // up in the key's offset.
  ASSERT_EQ(SDL_PushEvent(&key), 1) << SDL_GetError();
  // Counter ticks over ticks per second, times 1000: the milliseconds from the frame's start to
  // the push, about 6 or a little more.
  const double pushed_ms = double(SDL_GetPerformanceCounter() - start) * 1000 / double(SDL_GetPerformanceFrequency());
  const double frame_seconds = host.next_frame();
  input.begin_frame();
  host.pump(input);
  // Seconds to microseconds: a frame of 0.007 s is 7000, and the key's offset has to lie within
  // it.
  input.end_of_events(int64_t(frame_seconds * 1e6));
  ASSERT_EQ(input.timed_inputs().size(), 1u);
  // SDL's code for the key is the lower-case 'k'; the input reports the upper-case letter, as for
  // the other letter keys.
  EXPECT_EQ(input.timed_inputs()[0].code, 'K');
  // Stamped to the millisecond: its middle is within half a millisecond of the moment.
  EXPECT_NEAR(double(input.timed_inputs()[0].offset_micros) / 1000, pushed_ms, 1.0);
}

}  // namespace

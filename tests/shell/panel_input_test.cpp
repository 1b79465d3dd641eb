// The panels as every screen reads them: keys, mat buttons and touch regions mapped once
// through the panel bindings, timed within the frame, debounced, and controllers that come and go.
#include <gtest/gtest.h>

#include "engine/dialogs.hpp"
#include "engine/input.hpp"
#include "engine/input_script.hpp"
#include "game/panel_input.hpp"
#include "game/screen_names.hpp"
#include "support/game_fixture.hpp"

namespace {

using rules::PanelEvent;

constexpr int64_t frame_micros = 16667;

// The event as the rules take it: its time counted back from the moment its frame read it.
PanelEvent step(int panel, bool down, int64_t micros_into_frame, int64_t frame = frame_micros) {
  return {panel, down, micros_into_frame - frame};
}

// The engine's input and the game's panels, a frame at a time.
struct Panels {
  engine::Input input;
  game::PanelBindings bindings;
  game::PanelInput panels;

  const std::vector<PanelEvent>& frame(auto&& events) {
    input.begin_frame();
    events(input);
    input.end_of_events(frame_micros);
    panels.read(input, bindings, frame_micros);
    return panels.events();
  }
  const std::vector<PanelEvent>& frame() {
    return frame([](engine::Input&) {});
  }
};

TEST(PanelInput, TheKeyTheButtonAndTheRegionOfAPanelHoldItTogether) {
  Panels p;
  p.bindings.assign_key(3, 'K');
  p.bindings.assign_button(3, 11);
  p.input.add_touch_region(engine::Rect{0, 0, 100, 100}, 3);
  EXPECT_EQ(p.frame([](engine::Input& in) {
    in.host_key('S', true, 1000);  // the centre's old key plays nothing now
    in.host_key('K', true, 2000);
    in.host_button(0, 11, true, 5000);
    in.host_touch_down(1, 50, 50, 6000);
    in.host_key('K', false, 7000);
  }),
            (std::vector<PanelEvent>{step(3, true, 2000)}));
  EXPECT_TRUE(p.panels.pressed(3));
  EXPECT_TRUE(p.panels.menu().enter) << "the centre is Enter in the menus";
  EXPECT_EQ(p.frame([](engine::Input& in) { in.host_button(0, 11, false, 3000); }), std::vector<PanelEvent>{});
  EXPECT_TRUE(p.panels.held(3)) << "the finger still holds it";
  EXPECT_EQ(p.frame([](engine::Input& in) { in.host_touch_up(1, 50, 50, 9000); }),
            (std::vector<PanelEvent>{step(3, false, 9000)}));
  EXPECT_TRUE(p.panels.released(3));
  EXPECT_FALSE(p.panels.held(3));
}

TEST(PanelInput, APressSoonerAfterItsReleaseThanTheDebounceIsIgnoredWithItsRelease) {
  struct Case {
    int debounce_ms;
    int64_t gap_micros;  // from the release to the next press
    bool counts;
  };
  for (const Case c : {Case{0, 1000, true}, Case{20, 19000, false}, Case{20, 20000, true}, Case{50, 30000, false},
                       Case{50, 60000, true}}) {
    Panels p;
    p.bindings.debounce_ms = c.debounce_ms;
    p.frame([](engine::Input& in) { in.host_key('C', true, 0); });
    // The release comes 1 ms into a frame, the press `gap` later, in the same frame or a
    // later one.
    int64_t at = 1000 + c.gap_micros;
    std::vector<PanelEvent> events;
    if (at < frame_micros) {
      events = p.frame([&](engine::Input& in) {
        in.host_key('C', false, 1000);
        in.host_key('C', true, at);
      });
      events.erase(events.begin());  // the release
    } else {
      p.frame([](engine::Input& in) { in.host_key('C', false, 1000); });
      for (at -= frame_micros; at >= frame_micros; at -= frame_micros) p.frame();
      events = p.frame([&](engine::Input& in) { in.host_key('C', true, at); });
    }
    EXPECT_EQ(events.size(), c.counts ? 1u : 0u) << c.debounce_ms << " ms, gap " << c.gap_micros;
    EXPECT_EQ(p.panels.held(5), c.counts);
    EXPECT_EQ(p.frame([](engine::Input& in) { in.host_key('C', false, 0); }).size(), c.counts ? 1u : 0u)
        << "the release of an ignored press is ignored too";
  }
}

TEST(PanelInput, TheScriptsTimeWithinTheFrameReachesThePanelEvent) {
  std::string error;
  auto script =
      engine::InputScript::parse("0 key down S @4.25\n0 button down 4 @1.5\n1 key up S\n1 button up 4 @16\n", error);
  ASSERT_TRUE(script) << error;
  engine::Dialogs dialogs;
  Panels p;
  EXPECT_EQ(p.frame([&](engine::Input& in) { script->feed(0, in, dialogs); }),
            (std::vector<PanelEvent>{step(5, true, 1500), step(3, true, 4250)}));
  EXPECT_EQ(p.frame([&](engine::Input& in) { script->feed(1, in, dialogs); }),
            // A line without a time comes as the frame reads it.
            (std::vector<PanelEvent>{step(5, false, 16000), step(3, false, frame_micros)}));
  EXPECT_FALSE(engine::InputScript::parse("0 key down S @-1\n", error));
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
}

TEST(PanelInput, AControllerPluggedInPlaysAtOnceAndOneUnpluggedLetsGoWithAToast) {
  testing_support::GameFixture f;
  f.engine.start(game::screens::title);
  f.host.plug_controller(7, "Dance Mat");
  f.host.button(4, true, 2000, 7);
  f.frames(1);
  EXPECT_TRUE(f.game.panels.pressed(5));
  f.host.unplug_controller(7, 8000);
  f.frames(1);
  const int64_t frame = int64_t(f.engine.frame_seconds() * 1e6);
  EXPECT_EQ(f.game.panels.events(), (std::vector<PanelEvent>{step(5, false, 8000, frame)}));
  ASSERT_FALSE(f.device.toasts.empty());
  EXPECT_EQ(f.device.toasts.back(), "Controller unplugged: Dance Mat.");
  // A button of a controller that is gone, then one plugged in again, still plays.
  f.host.button(4, false, 0, 7);
  f.host.plug_controller(8, "Dance Mat");
  f.host.button(2, true, 0, 8);
  f.frames(1);
  EXPECT_EQ(f.game.panels.events(), (std::vector<PanelEvent>{step(3, true, 0, frame)}));
}

TEST(PanelInput, AWornMatsChatterOnReleaseIsIgnoredWithTheDebounce) {
  for (const int debounce_ms : {0, 10}) {
    testing_support::GameFixture f;
    f.game.settings.panel_bindings.debounce_ms = debounce_ms;
    f.engine.start(game::screens::title);
    f.host.plug_controller(0, "Dance Mat");
    f.host.button(2, true, 1000);
    f.frames(1);
    // The step ends, and the switch closes again for a moment 4 ms later.
    f.host.button(2, false, 3000);
    f.host.button(2, true, 7000);
    f.host.button(2, false, 8000);
    f.frames(1);
    const int64_t frame = int64_t(f.engine.frame_seconds() * 1e6);
    const std::vector<PanelEvent> chatter = {step(3, false, 3000, frame), step(3, true, 7000, frame),
                                             step(3, false, 8000, frame)};
    EXPECT_EQ(f.game.panels.events(), debounce_ms == 0 ? chatter : std::vector<PanelEvent>{chatter[0]})
        << debounce_ms << " ms";
    // The next real step, a few frames on, counts.
    f.frames(3);
    f.host.button(2, true, 500);
    f.frames(1);
    EXPECT_TRUE(f.game.panels.pressed(3)) << debounce_ms << " ms";
  }
}

}  // namespace

// The panel bindings in play: a remapped key or controller button plays its lane and the
// old one no longer does; the touch pads are drawn as the player chose.
#include <gtest/gtest.h>

#include "game/panel_bindings.hpp"
#include "play_fixture.hpp"

namespace {

using play_testing::make_ssc;
using play_testing::PlayFixture;
using play_testing::rows;

// One centre tap on beat 4 (cr 768), and the frame before it reaches the receptors.
void load_centre_tap(PlayFixture& f) {
  f.load(make_ssc({rows(4, {}), rows(4, {{0, "00100"}})}));
  f.frames_until(768 - 8);
}

TEST(PanelBindingsInPlay, ARemappedKeyOrButtonPlaysTheCentreAndTheOldOneDoesNot) {
  struct Case {
    const char* what;
    bool by_button;
    bool remapped;  // pressed the new key or button, else the old one
  };
  for (const Case c : {Case{"new key K", false, true}, Case{"old key S", false, false},
                       Case{"new button 11", true, true}, Case{"old button 2", true, false}}) {
    PlayFixture f;
    game::PanelBindings& bindings = f.game.settings.panel_bindings;
    bindings.assign_key(3, 'K');
    bindings.assign_button(3, 11);
    load_centre_tap(f);
    if (c.by_button) {
      f.host.button(c.remapped ? 11 : 2, true);
    } else {
      f.host.tap_key(c.remapped ? 'K' : 'S');
    }
    f.frame();
    EXPECT_EQ(f.p.counters.perfect, c.remapped ? 1 : 0) << c.what;
  }
}

TEST(PanelBindingsInPlay, TouchPadsAreDrawnAsChosen) {
  struct Case {
    game::TouchPadDrawing drawing;
    bool before_a_touch, after_a_touch;
  };
  for (const Case c :
       {Case{game::TouchPadDrawing::automatic, false, true}, Case{game::TouchPadDrawing::always, true, true},
        Case{game::TouchPadDrawing::never, false, false}}) {
    PlayFixture f;
    f.game.settings.panel_bindings.touch_pads = c.drawing;
    load_centre_tap(f);
    const play::TouchPads* pads = f.engine.screen().find<play::TouchPads>();
    ASSERT_NE(pads, nullptr);
    EXPECT_EQ(pads->drawn(), c.before_a_touch) << int(c.drawing);
    f.host.touch_down(1, 480, 500);
    f.frame();
    EXPECT_EQ(pads->drawn(), c.after_a_touch) << int(c.drawing);
  }
}

}  // namespace

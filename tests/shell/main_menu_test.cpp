// The main menu: swipes and arrow keys move the carousel, a double tap or Enter enters the
// current entry, the credits button opens the credits.
#include <gtest/gtest.h>

#include "shell/main_menu.hpp"
#include "shell_driver.hpp"

namespace {

using shell_testing::ShellFixture;

// Starts the main menu with the tutorial marked as done and waits out the opening, so a test
// begins with the carousel at rest. entry() reads the game's selection, which outlasts the screen,
// while menu() needs the main menu to be showing.
struct MenuFixture : ShellFixture {
  MenuFixture() {
    game.settings.tutorial_done = 1;
    engine.start("main_menu");
    frames(90);  // the opening animation is over
  }
  shell::MainMenu& menu() { return *engine.screen().find<shell::MainMenu>(); }
  int entry() const { return game.selection.menu_entry; }
  // Returns at once if no move began. The wait ends after 60 frames and its outcome is not checked
  // here, so the expectations that follow have to catch a move that hangs.
  void finish_move() {
    run_until([&] { return !menu().moving(); }, 60);
  }
};

TEST(MainMenu, FastHorizontalSwipesMoveTheCarouselAndOthersDoNothing) {
  struct Case {
    const char* what;
    double dx, dy;  // per frame
    int entry;      // from Play
  };
  const Case cases[] = {
      {"right at 5 per frame: previous, wrapping to How to play", 5, 0, 4},
      {"right at 4 per frame: too slow", 4, 0, 0},
      {"left at 5 per frame: next", -5, 0, 1},
      {"right and a little up, under 45 degrees", 5, -4, 4},
      {"up: vertical", 0, -8, 0},
      {"down-left at 60 degrees from the horizontal: vertical", -4, 7, 0},
  };
  for (const Case& c : cases) {
    MenuFixture f;
    f.swipe(600, 270, c.dx, c.dy, 20);
    f.finish_move();
    EXPECT_EQ(f.entry(), c.entry) << c.what;
    // No case moves and ends on Play, so an entry of 0 means that nothing moved and the hint is
    // still up.
    EXPECT_EQ(f.game.selection.show_menu_hint, c.entry == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(f.shown(), "main_menu") << c.what;
  }
}

TEST(MainMenu, AMoveSlidesTheEntriesAndRestsOnTheNewOne) {
  MenuFixture f;
  f.key(engine::keys::left);
  ASSERT_TRUE(f.menu().moving());
  // Both positions have shifted by the same 26, so the two stay 495 apart. Index 1 is back at 640
  // once the move ends: the indices name places on the carousel, not menu entries.
  f.frames(1);
  EXPECT_DOUBLE_EQ(f.menu().entry_x(1), 640 - 26);
  EXPECT_DOUBLE_EQ(f.menu().entry_x(2), 1135 - 26);
  EXPECT_NEAR(f.menu().entry_alpha(2), 0.1, 1e-9);
  EXPECT_FALSE(f.menu().start_move(1)) << "one move at a time";
  f.finish_move();
  EXPECT_EQ(f.entry(), 1);
  EXPECT_DOUBLE_EQ(f.menu().entry_x(1), 640);
  EXPECT_DOUBLE_EQ(f.menu().entry_alpha(1), 1);
  EXPECT_DOUBLE_EQ(f.menu().entry_alpha(2), 0);

  f.key(engine::keys::right);
  f.finish_move();
  f.key(engine::keys::right);
  f.finish_move();
  EXPECT_EQ(f.entry(), 4) << "the right arrow goes back, wrapping below Play";
}

TEST(MainMenu, TwoTapsWithinThreeTenthsOfASecondEnterTheEntry) {
  struct Case {
    int gap;  // frames between the two presses
    bool enters;
  };
  // The limit lies between 17 and 18 frames; 18 sixtieths of a second are exactly 0.3 s, which no
  // longer counts.
  for (const Case& c : {Case{2, true}, Case{17, true}, Case{18, false}, Case{40, false}}) {
    MenuFixture f;
    f.host.touch_down(1, 640, 270);
    f.frames(1);
    f.host.touch_up(1, 640, 270);
    // One frame has passed with the finger down, so gap - 1 more put the second press exactly gap
    // frames after the first.
    f.frames(c.gap - 1);
    EXPECT_EQ(f.shown(), "main_menu") << "a single tap does nothing";
    f.host.touch_down(1, 640, 270);
    f.frames(1);
    EXPECT_EQ(f.shown(), c.enters ? "loading_screen" : "main_menu") << "gap " << c.gap;
  }
}

TEST(MainMenu, TapsDuringAMoveAndOutsideTheEntryAreIgnored) {
  MenuFixture f;
  f.key(engine::keys::left);
  f.tap(640, 270);
  f.tap(640, 270);
  EXPECT_EQ(f.shown(), "main_menu");

  // The same double tap with the carousel at rest, but at y 200 instead of 270, which misses the
  // entry.
  MenuFixture g;
  g.tap(640, 200);
  g.tap(640, 200);
  EXPECT_EQ(g.shown(), "main_menu");
}

TEST(MainMenu, EnterOpensTheEntryAndTheMenuReopensOnIt) {
  MenuFixture f;
  f.key(engine::keys::left);
  f.finish_move();
  f.key(engine::keys::left);
  f.finish_move();
  f.key(engine::keys::enter);
  EXPECT_EQ(f.shown(), "loading_screen");
  EXPECT_EQ(f.entry(), 2);
  // Set while the loading screen still shows, because where it leads is decided later.
  f.game.profile.logged_in = 0;
  EXPECT_GE(f.run_until_screen("login", 130), 0) << "Profile with nobody logged in";

  f.engine.goto_screen("main_menu");
  f.frames(1);
  EXPECT_EQ(f.entry(), 2) << "the menu reopens on the last entry chosen";
}

TEST(MainMenu, TheCreditsButtonActsOnARelease) {
  MenuFixture f;
  f.host.touch_down(1, 900, 478);
  f.frames(1);
  f.host.touch_move(1, 700, 478);
  f.frames(1);
  f.host.touch_up(1, 700, 478);
  f.frames(1);
  EXPECT_EQ(f.shown(), "main_menu") << "released off the button";

  f.tap(900, 478);
  EXPECT_EQ(f.shown(), "credits");

  // A new fixture, since the first one has already left the menu. Enter acts on the focused
  // credits button here, not on the carousel's entry.
  MenuFixture keys;
  keys.key(engine::keys::down);
  EXPECT_TRUE(keys.menu().credits_focused());
  keys.key(engine::keys::enter);
  EXPECT_EQ(keys.shown(), "credits");
}

}  // namespace

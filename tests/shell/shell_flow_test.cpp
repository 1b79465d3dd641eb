// The way from start-up to the menus: the first run through the fade and the tutorial to
// the title, later runs to the title, the title to the main menu, the loading screen's
// routes, the credits and the stand-ins for screens not built yet.
#include <gtest/gtest.h>

#include "app/screens.hpp"
#include "engine/core/ini.hpp"
#include "shell/credits.hpp"
#include "shell_driver.hpp"
#include "ui/fade.hpp"
#include "ui/screen_frame.hpp"

namespace {

using shell_testing::ShellFixture;

// The screen start-up is on when the library has been loaded.
class loaded_library : public engine::Object {};

void start_after_loading(ShellFixture& f) {
  f.engine.register_screen("library_loaded", 960, 540, [](engine::Screen& s) { s.create<loaded_library>(); });
  f.engine.start("library_loaded");
  ui::enter_game(f.game);
}

TEST(ShellFlow, TheFirstStartGoesThroughTheFadeToTheTutorialAndEndsOnTheTitleWithFirstTimeStored) {
  ShellFixture f;
  start_after_loading(f);
  auto* fade = f.engine.screen().find<ui::Fade>();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->target(), "how_to_play");
  EXPECT_FALSE(ui::Fade::start(f.engine.screen(), game::screens::title)) << "a second fade while one runs";

  // Darkens over the loader's screen, changes at full black, lightens over the tutorial.
  f.frames(10);
  EXPECT_EQ(f.shown(), "library_loaded");
  EXPECT_NEAR(fade->alpha(), 0.5, 1e-9);
  ASSERT_GE(f.run_until_screen("how_to_play", 15), 0);
  fade = f.engine.screen().find<ui::Fade>();
  ASSERT_NE(fade, nullptr) << "the fade lightens over the new screen";
  f.frames(25);
  EXPECT_EQ(f.engine.screen().find<ui::Fade>(), nullptr);

  // Back asks on the first run too; No goes on with the tutorial.
  f.key(engine::keys::back);
  ASSERT_TRUE(f.engine.dialogs().open());
  f.engine.dialogs().answer({false, ""});
  f.frames(1);
  EXPECT_EQ(f.shown(), "how_to_play");

  ASSERT_TRUE(f.play_tutorial_taps_and_hold());
  EXPECT_EQ(f.game.settings.tutorial_done, 0) << "stored only at the very end";
  ASSERT_GT(f.run_until_screen("title_screen", 700), 500);
  EXPECT_EQ(f.game.settings.tutorial_done, 1);
  EXPECT_EQ(engine::IniFile::load(f.settings_path()).read_real("settings", "first_time", 0), 1);
}

TEST(ShellFlow, LaterStartsGoStraightToTheTitleAndOnToTheMainMenu) {
  ShellFixture f;
  f.game.settings.tutorial_done = 1;
  start_after_loading(f);
  f.frames(1);
  ASSERT_EQ(f.shown(), "title_screen");
  f.frames(30);
  EXPECT_EQ(f.shown(), "title_screen") << "only a press leaves the title";

  f.game.selection.menu_entry = 3;
  f.tap(100, 100);
  EXPECT_EQ(f.shown(), "loading_screen");
  EXPECT_EQ(f.game.selection.menu_entry, -1);
  ASSERT_GE(f.run_until_screen("main_menu", 130), 100);
  EXPECT_EQ(f.game.selection.menu_entry, 0) << "the menu opens on Play";

  // From the keyboard, Enter is the press.
  f.engine.start("title_screen");
  f.key(engine::keys::enter);
  EXPECT_EQ(f.shown(), "loading_screen");
}

TEST(ShellFlow, TheLoadingScreenRoutesTwoSecondsAfterItOpensOrAtEnter) {
  struct Case {
    int menu_entry;
    bool logged_in;
    const char* screen;
  };
  const Case cases[] = {{-1, false, "main_menu"}, {0, false, "song_selection"}, {1, false, "ranking"},
                        {2, false, "login"},      {2, true, "profile"},         {3, false, "settings"},
                        {4, true, "how_to_play"}};
  for (const Case& c : cases) {
    ShellFixture f;
    f.game.settings.tutorial_done = 1;
    f.game.selection.menu_entry = c.menu_entry;
    f.game.profile.logged_in = c.logged_in;
    f.engine.start("loading_screen");
    f.frames(119);
    EXPECT_EQ(f.shown(), "loading_screen") << c.menu_entry;
    f.frames(1);
    EXPECT_EQ(f.shown(), c.screen) << "entry " << c.menu_entry << " logged in " << c.logged_in;
  }
  // Enter or the centre panel goes on at once, to the same screen.
  for (engine::Key key : {engine::keys::enter, engine::Key('S')}) {
    ShellFixture f;
    f.game.selection.menu_entry = 3;
    f.engine.start("loading_screen");
    f.frames(5);
    f.key(key);
    f.frames(1);
    EXPECT_EQ(f.shown(), "settings") << key;
  }
}

TEST(ShellFlow, TheCreditsEndWithTheirMusicOrWithBack) {
  ShellFixture f;
  f.engine.start("credits");
  auto* credits = f.engine.screen().find<shell::Credits>();
  ASSERT_NE(credits, nullptr);
  f.frames(600);
  EXPECT_EQ(f.shown(), "credits");
  EXPECT_DOUBLE_EQ(credits->text_y(), 863 - 0.5 * 600);
  // The music plays about 75 seconds; its end, whenever it comes, ends the credits.
  ASSERT_TRUE(f.engine.audio().music_playing());
  f.engine.audio().stop_music();
  f.frames(1);
  EXPECT_EQ(f.shown(), "main_menu");

  f.engine.start("credits");
  f.frames(60);
  f.key(engine::keys::back);
  EXPECT_EQ(f.shown(), "main_menu");
  EXPECT_TRUE(f.engine.audio().music_playing()) << "the menu's own music";
}

}  // namespace

namespace {

TEST(ShellFlow, TheScreenFrameSlidesItsBarsInAndPulsesItsGlow) {
  ShellFixture f;
  f.engine.start("credits");
  auto* frame = f.engine.screen().find<ui::ScreenFrame>();
  ASSERT_NE(frame, nullptr);
  double low = 1, high = 0;
  for (int i = 1; i <= 120; ++i) {
    f.frames(1);
    if (i == 38) {
      EXPECT_FALSE(frame->bars_in_place());
    }
    if (i == 39) {
      EXPECT_EQ(frame->top_bar_y(), 19);
      EXPECT_EQ(frame->bottom_bar_y(), 520);
    }
    low = std::min(low, frame->glow_alpha());
    high = std::max(high, frame->glow_alpha());
  }
  EXPECT_TRUE(frame->bars_in_place());
  EXPECT_NEAR(low, 0, 0.021);
  EXPECT_NEAR(high, 1, 0.021);
}

}  // namespace

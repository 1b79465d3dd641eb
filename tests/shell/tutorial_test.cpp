// The tutorial: its notes wait for their pads, the hold waits for the centre, its texts
// are fully shown before they fade, and where it ends depends on whether it was finished
// before.
#include <gtest/gtest.h>

#include <fstream>

#include "shell_driver.hpp"

namespace {

using shell_testing::ShellFixture;

struct TutorialFixture : ShellFixture {
  explicit TutorialFixture(double first_time) {
    game.settings.tutorial_done = first_time;
    engine.start("how_to_play");
  }
  play::Tutorial& t() { return *tutorial(); }
  // A centre Perfect shows in this frame: the centre's flash has just restarted.
  bool centre_flashed() { return game.play.feedback.receptor_flash[2] < 0.5; }
};

TEST(Tutorial, EachOpeningTextIsFullyShownBeforeItFades) {
  TutorialFixture f(0);
  struct Shown {
    std::string text;
    int full_frames = 0;
  };
  std::vector<Shown> texts;
  while (!f.t().centre_moving) {
    f.frames(1);
    if (f.t().text_alpha >= 1) {
      if (texts.empty() || texts.back().text != f.t().txt) texts.push_back({f.t().txt});
      ++texts.back().full_frames;
    }
    ASSERT_LT(f.engine.frame_number(), 1000);
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Welcome to Pellomira!");
  EXPECT_EQ(texts[1].text, "Here are the basics to get started.");
  EXPECT_GE(texts[0].full_frames, 90);
  EXPECT_GE(texts[1].full_frames, 120);
  EXPECT_EQ(f.t().text_alpha, 0) << "the second text is gone when the first note starts";
  EXPECT_NE(f.engine.screen().find<play::LifeBar>(), nullptr);
  EXPECT_EQ(f.game.play.clock.bpm, 90);
}

TEST(Tutorial, ANoteWaitsOnTheReceptorRowUntilItsOwnPadIsTouched) {
  TutorialFixture f(0);
  ASSERT_GE(f.run_until([&] { return f.note_waits(); }, 1000), 0);
  EXPECT_EQ(f.t().moving_lane, 2);
  EXPECT_TRUE(f.t().centre_shown);
  EXPECT_EQ(f.t().txt, "Press the steps!");
  f.tap(90, 420);   // the down-left pad, not shown yet
  f.tap(480, 500);  // no pad at all
  f.frames(30);
  EXPECT_TRUE(f.note_waits());
  EXPECT_TRUE(f.t().centre_moving);

  f.host.touch_down(1, 226, 270);  // the second centre pad takes it as well
  f.frames(1);
  EXPECT_TRUE(f.centre_flashed());
  EXPECT_EQ(f.t().centre_pressed, 1) << "shown pressed while held";
  EXPECT_TRUE(f.t().down_left_moving);
  EXPECT_EQ(f.t().note_y, 570);
  f.frames(5);
  EXPECT_EQ(f.t().centre_pressed, 1);
  f.host.touch_up(1, 226, 270);
  f.frames(1);
  EXPECT_EQ(f.t().centre_pressed, 0);

  // The keyboard's panel keys take the notes too.
  ASSERT_GE(f.run_until([&] { return f.note_waits(); }, 200), 0);
  f.key('Z');
  EXPECT_TRUE(f.t().up_left_moving);
}

TEST(Tutorial, LettingGoOfTheHoldStopsItsTailWithoutASecondPerfectForItsHead) {
  TutorialFixture f(0);
  for (const auto& pad : shell_testing::tutorial_pads) {
    ASSERT_GE(f.run_until([&] { return f.note_waits(); }, 1200), 0);
    f.tap(pad.x, pad.y);
  }
  ASSERT_GE(f.run_until([&] { return f.t().hold_moving; }, 600), 0);
  EXPECT_NE(f.t().txt, "Keep holding the step!") << "not before the hold has arrived";
  // Pressed early and let go: once the hold waits, the player is asked to step on it.
  f.tap(735, 270);
  ASSERT_GE(f.run_until([&] { return f.t().head == 80; }, 600), 0);
  f.frames(1);
  EXPECT_EQ(f.t().txt, "Step on the centre and hold it!");
  int perfects = 0;
  f.host.touch_down(2, 735, 270);
  f.frames(1);
  perfects += f.centre_flashed();
  EXPECT_EQ(f.t().txt, "Keep holding the step!");
  for (int i = 1; i < 40; ++i) {
    f.frames(1);
    perfects += f.centre_flashed();
  }
  EXPECT_EQ(perfects, 1) << "the head";
  f.host.touch_up(2, 735, 270);
  f.frames(1);
  const double tail = f.t().fin;
  f.frames(30);
  EXPECT_EQ(f.t().fin, tail) << "the tail waits while the centre is let go";
  EXPECT_EQ(f.t().centre_pressed, 0);

  f.host.touch_down(2, 735, 270);
  ASSERT_GE(f.run_until(
                [&] {
                  perfects += f.centre_flashed();
                  return !f.t().hold_moving;
                },
                600),
            0);
  f.frames(1);
  perfects += f.centre_flashed();
  EXPECT_EQ(perfects, 2) << "the head once, the tail at its end";
  EXPECT_EQ(f.t().stage, 9);
}

// Back asks in every phase, on the first run as on later ones; No goes on where it was,
// Yes ends the tutorial as finishing it does.
TEST(Tutorial, BackAsksToLeaveInEveryPhase) {
  struct Phase {
    const char* name;
    int taps_before;  // notes taken before Back
    bool hold;        // Back while the hold rises
  };
  const Phase phases[] = {{"opening text", -1, false}, {"first note", 0, false}, {"third note", 2, false},
                          {"hold", 5, true}};
  for (double first_done : {0.0, 1.0}) {
    for (const Phase& phase : phases) {
      SCOPED_TRACE(std::string(phase.name) + (first_done ? ", a later run" : ", the first run"));
      TutorialFixture f(first_done);
      if (phase.taps_before < 0) {
        f.frames(120);
      } else {
        for (int i = 0; i < phase.taps_before; ++i) {
          ASSERT_GE(f.run_until([&] { return f.note_waits(); }, 1200), 0);
          f.tap(shell_testing::tutorial_pads[i].x, shell_testing::tutorial_pads[i].y);
        }
        if (phase.hold) {
          ASSERT_GE(f.run_until([&] { return f.t().hold_moving; }, 400), 0);
        } else {
          ASSERT_GE(f.run_until([&] { return f.note_waits(); }, 1200), 0);
        }
      }
      const int stage = f.t().stage;
      const double head = f.t().head;
      f.key(engine::keys::back);
      ASSERT_TRUE(f.engine.dialogs().open());
      EXPECT_EQ(f.engine.dialogs().front_caption(), "Leave the tutorial?");
      f.frames(200);
      EXPECT_EQ(f.t().stage, stage) << "nothing moves on while asked";
      EXPECT_EQ(f.t().head, head);
      f.engine.dialogs().answer({false, ""});
      f.frames(2);
      EXPECT_EQ(f.shown(), "how_to_play");
      EXPECT_FALSE(f.engine.dialogs().open());

      f.key(engine::keys::back);
      f.engine.dialogs().answer({true, ""});
      f.frames(2);
      EXPECT_EQ(f.shown(), first_done ? "main_menu" : "title_screen");
      EXPECT_TRUE(f.game.settings.tutorial_done);
    }
  }
}

TEST(Tutorial, AFinishedTutorialEndsOnTheMainMenu) {
  TutorialFixture f(1);
  ASSERT_TRUE(f.play_tutorial_taps_and_hold());
  int frames = f.run_until_screen("main_menu", 700);
  EXPECT_GT(frames, 500) << "after the closing texts";
  EXPECT_FALSE(std::filesystem::exists(f.settings_path())) << "nothing to store on a later run";
}

}  // namespace

namespace {

TEST(Tutorial, AFirstTimeThatCannotBeStoredIsToldAndTheGameGoesOn) {
  TutorialFixture f(0);
  // The save area is a file, so settings.dat cannot be written below it.
  const std::string blocked = (f.root / "not_a_folder").string();
  std::ofstream(blocked) << "x";
  f.game.paths.private_dir = blocked;
  f.frames(1);
  // Straight to the last closing text, as after the hold.
  f.t().stage = 12;
  f.t().closing_timer.start(1);
  f.frames(1);
  EXPECT_EQ(f.shown(), "title_screen");
  ASSERT_EQ(f.device.toasts.size(), 1u);
  EXPECT_NE(f.device.toasts[0].find("tutorial will show again"), std::string::npos);
}

}  // namespace

// The command window: its open sequence, its rows and values, and the option table.
#include "select/play_option_table.hpp"
#include "select_fixture.hpp"

namespace {

using select_testing::SelectFixture;
using selection::OptionRow;

// Entry 0 adds half a step to the speed and stops at 8: three uses from 1 give 1.5, 2 and 2.5.
// Entry 6 sets its own number directly, whatever the speed was before.
TEST(OptionTable, SpeedSteps) {
  game::PlayOptions o;
  o.note_speed = 8;
  selection::apply_entry(o, OptionRow::speed, 0);
  EXPECT_EQ(o.note_speed, 8);
  o.note_speed = 1;
  for (int i = 0; i < 3; ++i) selection::apply_entry(o, OptionRow::speed, 0);
  EXPECT_EQ(selection::speed_text(o.note_speed), "2.5");
  selection::apply_entry(o, OptionRow::speed, 6);
  EXPECT_EQ(o.note_speed, 6);
}

// Entry 2 stands for Vanish and entry 3 for Appear, both held in one field. Choosing the one in
// force clears it to none, and choosing the other replaces it, so the two can't be on together.
TEST(OptionTable, VanishAndAppearTakeTurnsAndSwitchOff) {
  using game::Appearance;
  struct Case {
    Appearance before;
    int entry;
    Appearance after;
  };
  const Case cases[] = {{Appearance::none, 2, Appearance::vanish},   {Appearance::appear, 2, Appearance::vanish},
                        {Appearance::vanish, 2, Appearance::none},   {Appearance::none, 3, Appearance::appear},
                        {Appearance::vanish, 3, Appearance::appear}, {Appearance::appear, 3, Appearance::none}};
  for (const Case& c : cases) {
    game::PlayOptions o;
    o.appearance = c.before;
    selection::apply_entry(o, OptionRow::display, c.entry);
    EXPECT_EQ(o.appearance, c.after) << int(c.before) << " entry " << c.entry;
  }
}

// apply_entry() returns the label of what it switched on, or nothing when it switched something
// off. next_status_label() goes round the labels in force, and a label no longer in force, like
// "NB" after its switch-off, still leads to a valid one. Portrait replaces "HM" by "VM", which as
// the one label left follows itself.
TEST(OptionTable, TheRotatingLabel) {
  game::PlayOptions o;
  EXPECT_EQ(selection::apply_entry(o, OptionRow::display, 0), "NB");
  EXPECT_EQ(selection::next_status_label("NB", o), "HM");
  EXPECT_EQ(selection::next_status_label("HM", o), "NB");
  EXPECT_EQ(selection::apply_entry(o, OptionRow::display, 0), std::nullopt);  // NB off
  EXPECT_EQ(selection::next_status_label("NB", o), "HM");
  EXPECT_EQ(selection::apply_entry(o, OptionRow::display, 5), "VM");
  EXPECT_TRUE(o.portrait);
  EXPECT_EQ(selection::next_status_label("VM", o), "VM");
  selection::apply_entry(o, OptionRow::judge, 1);
  selection::apply_entry(o, OptionRow::mirror, 0);
  EXPECT_EQ(o.judging, game::Judging::hard);
  EXPECT_TRUE(o.mirror);
}

// The labels come in a fixed order, not in the order of choosing: the speed is set last and listed
// first. Judge and orientation have a label even at their defaults, so after the reset "1.0", "EJ"
// and "HM" remain.
TEST(OptionTable, EveryOptionInForceIsOnInItsRowAndInTheColumnUntilTheReset) {
  game::PlayOptions o;
  selection::apply_entry(o, OptionRow::display, 0);  // NB
  selection::apply_entry(o, OptionRow::display, 1);  // FD
  selection::apply_entry(o, OptionRow::display, 3);  // AP
  selection::apply_entry(o, OptionRow::mirror, 0);
  selection::apply_entry(o, OptionRow::speed, 3);
  EXPECT_EQ(selection::active_option_labels(o),
            (std::vector<std::string>{"3.0", "EJ", "NB", "FD", "AP", "HM", "MR"}));
  EXPECT_EQ(selection::row_state(o, OptionRow::display), "No background, No receptors, Appear, Landscape");
  const struct {
    OptionRow row;
    int entry;
    std::optional<bool> on;
  } cases[] = {{OptionRow::speed, 0, std::nullopt}, {OptionRow::speed, 3, true},   {OptionRow::speed, 1, false},
               {OptionRow::display, 1, true},      {OptionRow::display, 2, false}, {OptionRow::display, 5, false},
               {OptionRow::judge, 0, true},        {OptionRow::mirror, 0, true},   {OptionRow::reset, 0, std::nullopt}};
  // An entry that is an action and not a setting has no on or off and gives nullopt: the speed
  // step (entry 0) and the reset. Speed entry 1 is false here because the speed is 3.
  for (const auto& c : cases) EXPECT_EQ(selection::entry_on(o, c.row, c.entry), c.on) << int(c.row) << " " << c.entry;
  // Choosing a switch again turns it off, and the state says so.
  selection::apply_entry(o, OptionRow::display, 1);
  EXPECT_EQ(selection::entry_on(o, OptionRow::display, 1), false);

  EXPECT_EQ(selection::apply_entry(o, OptionRow::reset, 0), "HM");
  EXPECT_EQ(selection::active_option_labels(o), (std::vector<std::string>{"1.0", "EJ", "HM"}));
  EXPECT_FALSE(o.hide_background || o.mirror || o.appearance != game::Appearance::none);
  EXPECT_EQ(selection::entry_text(OptionRow::display, 0).name + ": " + selection::entry_text(OptionRow::display, 0).description,
            "No background: plays on black");
}

// Starts each test at the level choice, where the window's opening sequence is entered. The song
// has two charts, so that a panel press reaching the wheel would show as a change of chart.
struct WindowFixture : SelectFixture {
  WindowFixture() {
    song("A", "Song", {{"pump-single", 3}, {"pump-single", 4}});
    fill_library();
    open_selection();
    open_channel();
    key('S', 20);
  }
  // Each character up to the closing zero is one key press, followed by two frames.
  void steps(const char* panels) {
    for (const char* p = panels; *p; ++p) key(*p, 2);
  }
};

// The sequence is Z and C in turn, six presses in all. After "ZCZ" a second Z drops the count to 0
// and is not taken as a new first step, so the full six are needed again: five leave the window
// closed and the sixth opens it.
TEST(CommandWindow, OpensAfterTheSequenceAndAWrongPanelStartsItAgain) {
  WindowFixture f;
  f.steps("ZCZ");
  EXPECT_EQ(f.window()->sequence(), 3);
  f.steps("Z");
  EXPECT_EQ(f.window()->sequence(), 0);
  f.steps("ZCZCZ");
  EXPECT_EQ(f.window()->state(), selection::CommandWindow::State::closed);
  f.steps("C");
  f.frames(10);
  EXPECT_TRUE(f.window()->open());
  // The wheel leaves the panels to the window while it is open.
  const int chart = f.game.selection.chart;
  // Two steps from the opening row Speed pass Display and reach Judge, while the chart stays as it
  // was.
  f.steps("CC");
  EXPECT_EQ(f.game.selection.chart, chart);
  EXPECT_EQ(f.window()->row(), OptionRow::judge);
}

TEST(CommandWindow, OnATouchScreenTheLowerCornersOpenItAndTheStyleButtonChooses) {
  WindowFixture f;
  f.host.set_touch_screen(true);
  // The lower left corner acts as the Z panel and the lower right one as C, so the six taps below,
  // starting on the left, spell ZCZCZC.
  const auto corner = [&](bool right) {
    f.tap(right ? 900 : 50, 490);
    f.frames(10);
  };
  for (int i = 0; i < 6; ++i) corner(i % 2 == 1);
  f.frames(10);
  ASSERT_TRUE(f.window()->open());
  // Judge is two steps from the opening row and Mirror two more, hence four taps to the right.
  for (int i = 0; i < 4; ++i) corner(true);
  ASSERT_EQ(f.window()->row(), OptionRow::mirror);
  // The same button serves both levels of the window: the first tap enters the row's values, the
  // second applies the value under the cursor.
  f.tap(240, 460);
  f.frames(10);
  ASSERT_EQ(f.window()->state(), selection::CommandWindow::State::value_choice);
  f.tap(240, 460);
  f.frames(10);
  EXPECT_TRUE(f.game.options.mirror);
}

// One cursor is shared by the rows and cut down to the last entry of each row it comes to: 8 on
// Speed, 5 on Display, 1 on Judge. It is not restored when a row has more entries again.
TEST(CommandWindow, RowsValuesAndTheCursorKeptAcrossRows) {
  WindowFixture f;
  f.steps("ZCZCZC");
  f.frames(10);
  f.key('S', 10);  // enter Speed
  ASSERT_EQ(f.window()->state(), selection::CommandWindow::State::value_choice);
  for (int i = 0; i < 8; ++i) f.key('C', 11);
  EXPECT_EQ(f.window()->cursor(), 8);
  f.key('S', 2);  // x8
  EXPECT_EQ(f.game.options.note_speed, 8);
  f.key('Q', 10);  // leave the row
  f.key('C', 2);   // Display: the cursor is limited to its last entry, "VM"
  EXPECT_EQ(f.window()->cursor(), 5);
  f.key('C', 2);  // Judge
  EXPECT_EQ(f.window()->cursor(), 1);
  // The cursor already stands on entry 1, so entering Judge and pressing S once more picks "HJ"
  // without a step in between.
  f.key('S', 10);
  f.key('S', 2);  // HJ
  EXPECT_EQ(f.game.options.judging, game::Judging::hard);
  f.key('Q', 10);
  f.key('E', 10);  // close
  EXPECT_EQ(f.window()->state(), selection::CommandWindow::State::closed);
  EXPECT_TRUE(f.engine.save_screenshot((f.root / "status.png").string()));
}

// Sets three options away from their defaults and reaches the reset with one step back from the
// first row, as the rows wrap round. The reset acts on the press that would enter any other row,
// so the window stays in the row choice.
TEST(CommandWindow, TheLastRowResetsEveryOptionWithOneStartTap) {
  WindowFixture f;
  f.game.options.mirror = true;
  f.game.options.hide_background = true;
  f.game.options.note_speed = 4;
  f.steps("ZCZCZC");
  f.frames(10);
  f.key('Z', 2);  // round to the last row
  ASSERT_EQ(f.window()->row(), OptionRow::reset);
  f.key('S', 2);
  EXPECT_EQ(f.window()->state(), selection::CommandWindow::State::row_choice) << "the reset has no values to choose";
  EXPECT_FALSE(f.game.options.mirror);
  EXPECT_FALSE(f.game.options.hide_background);
  EXPECT_EQ(f.game.options.note_speed, 1);
}

}  // namespace

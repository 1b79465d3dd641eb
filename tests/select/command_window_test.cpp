// The command window: its open sequence, its rows and values, and the option table.
#include "select/play_option_table.hpp"
#include "select_fixture.hpp"

namespace {

using select_testing::SelectFixture;
using selection::OptionRow;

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

struct WindowFixture : SelectFixture {
  WindowFixture() {
    song("A", "Song", {{"pump-single", 3}, {"pump-single", 4}});
    fill_library();
    open_selection();
    open_channel();
    key('S', 20);
  }
  void steps(const char* panels) {
    for (const char* p = panels; *p; ++p) key(*p, 2);
  }
};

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
  f.steps("CC");
  EXPECT_EQ(f.game.selection.chart, chart);
  EXPECT_EQ(f.window()->row(), OptionRow::judge);
}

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
  f.key('S', 10);
  f.key('S', 2);  // HJ
  EXPECT_EQ(f.game.options.judging, game::Judging::hard);
  f.key('Q', 10);
  f.key('E', 10);  // close
  EXPECT_EQ(f.window()->state(), selection::CommandWindow::State::closed);
  EXPECT_TRUE(f.engine.save_screenshot((f.root / "status.png").string()));
}

}  // namespace

// Screens and objects: the order of phases and objects, timers, timelines, activation and
// screen changes, on the headless host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"

namespace {

using engine::Engine;
using engine::HeadlessHost;
using engine::Object;
using engine::Screen;

// A fresh engine for each test, with the log its objects write to. The engine is built from the
// host, so the host has to be declared above it: members are constructed in this order and
// destroyed in the reverse one.
struct Fixture {
  HeadlessHost host;
  Engine engine{host, PELLOMIRA_ASSETS_DIR};
  std::vector<std::string> log;
};

// Writes "name.phase" to a log shared by all the recorders of a test, so that one list shows how
// phases and objects interleave. The log is held by reference and must outlive the object.
// Subclasses call the Recorder method first and then do their own work, which keeps the entry in
// its place.
class Recorder : public Object {
 public:
  Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void create() override { log_.push_back(name_ + ".create"); }
  void begin_step() override { log_.push_back(name_ + ".begin"); }
  void step() override { log_.push_back(name_ + ".step"); }
  void end_step() override { log_.push_back(name_ + ".end"); }
  void draw(engine::Graphics&) override { log_.push_back(name_ + ".draw"); }
  void draw_overlay(engine::Graphics&) override { log_.push_back(name_ + ".overlay"); }
  // Does nothing until a test calls start() on it.
  engine::Timer timer{*this, [this] { log_.push_back(name_ + ".timer"); }};

 protected:
  std::vector<std::string>& log_;
  std::string name_;
};

// A phase runs over all the objects before the next phase begins. Timers fire between begin_step()
// and step(). The log is not cleared after start(), so the create() entries come first in it.
TEST(Screens, PhasesRunOverObjectsInCreationOrder) {
  Fixture f;
  f.engine.register_screen("one", 960, 540, [&](Screen& s) {
    s.create<Recorder>(f.log, "a");
    // Started in the builder, before the object's create() has run, and still due in the first
    // frame.
    s.create<Recorder>(f.log, "b").timer.start(1);
  });
  f.engine.start("one");
  f.engine.run_frame();
  std::vector<std::string> expected{"a.create", "b.create", "a.begin", "b.begin", "b.timer",   "a.step",   "b.step",
                                    "a.end",    "b.end",    "a.draw",  "b.draw",  "a.overlay", "b.overlay"};
  EXPECT_EQ(f.log, expected);
}

// The object on layer 5 is created first, so creation order and layer order disagree: it leads in
// begin, step and end, and comes last in draw and overlay.
TEST(Screens, LayersDrawLowFirstButPhasesKeepCreationOrder) {
  Fixture f;
  f.engine.register_screen("one", 960, 540, [&](Screen& s) {
    s.create<Recorder>(f.log, "late").set_layer(5);
    s.create<Recorder>(f.log, "early");
  });
  f.engine.start("one");
  f.log.clear();
  f.engine.run_frame();
  std::vector<std::string> expected{"late.begin", "early.begin", "late.step", "early.step",    "late.end",
                                    "early.end",  "early.draw",  "late.draw", "early.overlay", "late.overlay"};
  EXPECT_EQ(f.log, expected);
}

TEST(Screens, PriorityComesBeforeCreationOrderInEveryPhase) {
  Fixture f;
  f.engine.register_screen("one", 960, 540, [&](Screen& s) {
    s.create<Recorder>(f.log, "a");
    // A lower number goes first, and an object starts at a priority above -1. It is set after the
    // object is made and does not change the order of create().
    s.create<Recorder>(f.log, "b").set_priority(-1);
    s.create<Recorder>(f.log, "c");
  });
  f.engine.start("one");
  EXPECT_EQ(f.log, (std::vector<std::string>{"a.create", "b.create", "c.create"})) << "create() in creation order";
  f.log.clear();
  f.engine.run_frame();
  std::vector<std::string> expected{"b.begin", "a.begin", "c.begin",   "b.step",    "a.step",
                                    "c.step",  "b.end",   "a.end",     "c.end",     "b.draw",
                                    "a.draw",  "c.draw",  "b.overlay", "a.overlay", "c.overlay"};
  EXPECT_EQ(f.log, expected);
  // A priority changed during a frame counts from the next phase on.
  struct Mover : Recorder {
    using Recorder::Recorder;
    // The new object comes last in this phase, by its creation. Set to -2 here, it is ahead of b,
    // at -1, once step() begins.
    void begin_step() override {
      Recorder::begin_step();
      set_priority(-2);
    }
  };
  // On a screen already open create() runs at once and logs "m.create", hence the clear after it.
  f.engine.screen().create<Mover>(f.log, "m");
  f.log.clear();
  f.engine.run_frame();
  // Five entries are enough: the four begins in the old order, then the first step in the new one.
  EXPECT_EQ(std::vector<std::string>(f.log.begin(), f.log.begin() + 5),
            (std::vector<std::string>{"b.begin", "a.begin", "c.begin", "m.begin", "m.step"}));
}

// Both timers are set to 3 in create(), before frame 1, and fire in frame 3. The first then
// restarts itself with 2 and fires again in frame 5.
TEST(Screens, TimersFireAfterTheirFramesInTheOrderDeclaredAndMayRestart) {
  struct Ticker : Object {
    std::vector<std::pair<std::string, int64_t>> fired;
    engine::Timer first{*this, [this] {
                          fired.emplace_back("first", engine().frame_number());
                          // The list has 1 entry at the first firing, so the timer restarts; at
                          // its second it has 3, counting the other timer's, and it stops.
                          if (fired.size() < 3) first.start(2);
                        }};
    engine::Timer second{*this, [this] { fired.emplace_back("second", engine().frame_number()); }};
    void create() override {
      // Started in the reverse of their declaration, so that the result shows which of the two
      // orders decides.
      second.start(3);
      first.start(3);
    }
  };
  Fixture f;
  f.engine.register_screen("one", 960, 540, [](Screen& s) { s.create<Ticker>(); });
  f.engine.start("one");
  Ticker* ticker = f.engine.screen().find<Ticker>();
  for (int i = 0; i < 10; ++i) f.engine.run_frame();
  EXPECT_EQ(ticker->fired, (std::vector<std::pair<std::string, int64_t>>{{"first", 3}, {"second", 3}, {"first", 5}}));
  EXPECT_FALSE(ticker->first.running());
  // A timer that has stopped has -1 frames left, which tells it from one still counting.
  EXPECT_EQ(ticker->first.frames_left(), -1);
}

// The timeline starts in create(), before the first frame, so moment 0 falls in frame 1 and moment
// n in frame n + 1. Eight frames run past the last moment, in frame 6, to show that the timeline
// does not start over.
TEST(Screens, TimelineMomentsRunInTheirFrames) {
  struct Show : Object {
    std::vector<std::pair<int, int64_t>> seen;
    void create() override { start_timeline({0, 2, 5}); }
    void on_moment(int moment) override { seen.emplace_back(moment, engine().frame_number()); }
  };
  Fixture f;
  f.engine.register_screen("one", 960, 540, [](Screen& s) { s.create<Show>(); });
  f.engine.start("one");
  Show* show = f.engine.screen().find<Show>();
  for (int i = 0; i < 8; ++i) f.engine.run_frame();
  EXPECT_EQ(show->seen, (std::vector<std::pair<int, int64_t>>{{0, 1}, {2, 3}, {5, 6}}));
}

TEST(Screens, ObjectsMadeOrDestroyedDuringAFrame) {
  struct Spawner : Recorder {
    using Recorder::Recorder;
    void step() override {
      Recorder::step();
      // Tied to the frame number so that one child is made, however many frames run.
      if (engine().frame_number() == 1) screen().create<Recorder>(log_, "child");
    }
  };
  struct Quitter : Recorder {
    using Recorder::Recorder;
    void begin_step() override {
      Recorder::begin_step();
      // The object is still in the middle of its own begin_step() here. It gets no further phase,
      // but the code after destroy() may still use it.
      destroy();
    }
  };
  Fixture f;
  f.engine.register_screen("one", 960, 540, [&](Screen& s) {
    s.create<Spawner>(f.log, "s");
    s.create<Quitter>(f.log, "q");
  });
  f.engine.start("one");
  f.log.clear();
  f.engine.run_frame();
  // The child is created at once and joins from the next phase; the destroyed object is
  // gone from the rest of the frame.
  std::vector<std::string> expected{"s.begin",   "q.begin", "s.step",     "child.create", "s.end",
                                    "child.end", "s.draw",  "child.draw", "s.overlay",    "child.overlay"};
  EXPECT_EQ(f.log, expected);
  // The spawner and its child; the destroyed object no longer counts.
  EXPECT_EQ(f.engine.screen().object_count(), 2u);
}

TEST(Screens, InactiveObjectsDoNothingUntilActivated) {
  Fixture f;
  // The timer would fire in the first frame if the object were active.
  f.engine.register_screen("one", 960, 540, [&](Screen& s) { s.create<Recorder>(f.log, "a").timer.start(1); });
  f.engine.start("one");
  Recorder* a = f.engine.screen().find<Recorder>();
  // create() has already run in start(), so its entry is cleared below and the log shows just what
  // the frames add.
  a->set_active(false);
  f.log.clear();
  f.engine.run_frame();
  f.engine.run_frame();
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(a->timer.frames_left(), 1) << "timers of an inactive object stand still";
  a->set_active(true);
  // The timer goes on from the 1 frame it had left and fires in this first active frame.
  f.engine.run_frame();
  EXPECT_EQ(f.log.front(), "a.begin");
  EXPECT_NE(std::find(f.log.begin(), f.log.end(), "a.timer"), f.log.end());
}

// A screen change asked for in step() waits until the frame has been drawn. Then the old screen's
// objects are destroyed and the new screen's created, still within the same run_frame().
TEST(Screens, ChangeAndRestartHappenAtTheEndOfTheFrame) {
  struct Leaver : Recorder {
    using Recorder::Recorder;
    void step() override {
      Recorder::step();
      engine().goto_screen("two");
    }
    void on_destroy() override { log_.push_back(name_ + ".destroyed"); }
  };
  struct Restarter : Recorder {
    using Recorder::Recorder;
    void step() override {
      Recorder::step();
      // Static because the restart replaces the object: a member would be back at 0 in the new
      // one, which would ask for a restart again.
      static int restarts = 0;
      if (restarts++ == 0) engine().restart_screen();
    }
  };
  Fixture f;
  f.engine.register_screen("one", 960, 540, [&](Screen& s) { s.create<Leaver>(f.log, "one"); });
  // The sizes of the two screens are swapped, so the width shows which one is open.
  f.engine.register_screen("two", 540, 960, [&](Screen& s) { s.create<Restarter>(f.log, "two"); });
  f.engine.start("one");
  f.log.clear();
  f.engine.run_frame();
  std::vector<std::string> expected{"one.begin",   "one.step",      "one.end",   "one.draw",
                                    "one.overlay", "one.destroyed", "two.create"};
  EXPECT_EQ(f.log, expected);
  EXPECT_EQ(f.engine.screen().name(), "two");
  EXPECT_EQ(f.engine.screen().width(), 540);
  f.log.clear();
  f.engine.run_frame();
  // The old object's phases come first in the log, and the create() of its replacement is the last
  // entry.
  EXPECT_EQ(f.log.back(), "two.create") << "a restart builds the screen afresh";
  EXPECT_EQ(f.engine.screen().object_count(), 1u);
}

TEST(Screens, RunTimeScreenObjectsAreCreatedWhenItOpens) {
  Fixture f;
  f.engine.register_screen("one", 960, 540, [](Screen&) {});
  f.engine.start("one");
  // Makes a screen without a registered builder. The caller fills it through the reference, and
  // goto_screen() finds it by its name.
  Screen& play = f.engine.make_screen("play", 540, 960);
  play.create<Recorder>(f.log, "note");
  EXPECT_TRUE(f.log.empty());
  f.engine.goto_screen("play");
  // The screen opens at the end of this frame, so its object has been created but has not had a
  // phase yet.
  f.engine.run_frame();
  EXPECT_EQ(f.log, std::vector<std::string>{"note.create"});
  EXPECT_EQ(f.engine.screen().height(), 960);
}

// The object carried over comes after those of the new screen, although it was created earlier. It
// keeps its state and its create() does not run again.
TEST(Screens, PersistentObjectsOutliveTheirScreen) {
  Fixture f;
  f.engine.register_screen("one", 960, 540, [&](Screen& s) { s.create<Recorder>(f.log, "fade").set_persistent(true); });
  f.engine.register_screen("two", 960, 540, [&](Screen& s) { s.create<Recorder>(f.log, "menu"); });
  f.engine.start("one");
  f.engine.goto_screen("two");
  // The change takes effect at the end of this frame; the order is looked at in the next one.
  f.engine.run_frame();
  f.log.clear();
  f.engine.run_frame();
  EXPECT_EQ(f.log.front(), "menu.begin");
  EXPECT_EQ(f.log[1], "fade.begin");
}

// A question returns its id at once and the answer comes in a later frame, so an object with
// several questions can tell their answers apart by id.
TEST(Screens, DialogAnswersReachTheScreensObjects) {
  struct Asker : Object {
    int id = 0;
    std::vector<engine::DialogEvent> answers;
    void create() override { id = engine().dialogs().ask_question("Download failed. Retry?"); }
    void async_dialog(const engine::DialogEvent& e) override { answers.push_back(e); }
  };
  Fixture f;
  f.engine.register_screen("one", 960, 540, [](Screen& s) { s.create<Asker>(); });
  f.engine.start("one");
  Asker* asker = f.engine.screen().find<Asker>();
  // A frame passes without an answer and the question stays open.
  f.engine.run_frame();
  EXPECT_TRUE(asker->answers.empty());
  EXPECT_TRUE(f.engine.dialogs().open());
  // Answers as the player would; async_dialog() gets it during the next run_frame().
  f.engine.dialogs().answer({true, ""});
  f.engine.run_frame();
  ASSERT_EQ(asker->answers.size(), 1u);
  EXPECT_EQ(asker->answers[0].id, asker->id);
  EXPECT_TRUE(asker->answers[0].ok);
}

}  // namespace

namespace {

// Pictures for whoever checks how the screens look: PELLOMIRA_TEST_SCREENSHOTS=DIR.
void picture(Engine& engine, const std::string& name) {
  // Without the variable getenv() gives null and no picture is written, so tests can call this
  // freely.
  if (const char* dir = std::getenv("PELLOMIRA_TEST_SCREENSHOTS"))
    engine.save_screenshot(std::string(dir) + "/" + name + ".png");
}

// Keeps the answers of the dialogs, as a screen's object would.
struct Answers : Object {
  std::vector<engine::DialogEvent> got;
  void async_dialog(const engine::DialogEvent& e) override { got.push_back(e); }
};

// The returned object belongs to the open screen, so the reference holds while the fixture lives
// and stays on that screen.
Answers& screen_with_answers(Fixture& f) {
  f.engine.register_screen("one", 960, 540, [](Screen& s) { s.create<Answers>(); });
  f.engine.start("one");
  return *f.engine.screen().find<Answers>();
}

// The focus starts on yes. Right moves it to no, and two tabs bring it round to yes again. Y, N
// and Escape answer whichever button has the focus, as left followed by Y shows.
TEST(Dialogs, KeysAnswerAQuestionThroughTheFocusedButtonOrDirectly) {
  struct Case {
    std::vector<engine::Key> keys;
    bool yes;
  } cases[] = {
      {{engine::keys::enter}, true},
      {{'Y'}, true},
      {{'N'}, false},
      {{engine::keys::escape}, false},
      {{engine::keys::right, engine::keys::enter}, false},
      {{engine::keys::tab, engine::keys::tab, engine::keys::enter}, true},
      {{engine::keys::left, 'Y'}, true},
  };
  for (const Case& c : cases) {
    // A new engine for each case, so that neither the focus nor an answer carries over.
    Fixture f;
    Answers& answers = screen_with_answers(f);
    f.engine.dialogs().ask_question("Do you want to reload all the songs?");
    // One key per frame, so that the focus has moved before Enter acts on it.
    for (engine::Key key : c.keys) {
      f.host.tap_key(key);
      f.engine.run_frame();
      if (key == engine::keys::right) picture(f.engine, "dialog_no_focused");
    }
    // One more frame, so that the answer has reached async_dialog() before it is counted.
    f.engine.run_frame();
    EXPECT_FALSE(f.engine.dialogs().open()) << c.keys.size();
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0].ok, c.yes) << c.keys.size() << " keys, the last " << c.keys.back();
  }
}

// Typing appends and a Backspace takes the last character off: "0" with 2, Backspace, 5 goes "02",
// "0", "05", and the leading zero stays. A Backspace on an empty text does nothing. A number drops
// what is not a digit, so "2a5" becomes "25". A text from the host's field replaces the whole
// entry, so "Nora" follows "No" without being added to it.
TEST(Dialogs, TextEntriesTakeWhatOneFrameBringsInTheOrderItCame) {
  // Each case's frame: text typed, '\b' a Backspace, or the host's own field holding a text.
  struct Case {
    engine::DialogKind kind;
    std::string initial;
    std::vector<std::string> typed;
    bool field = false;  // `typed` is what the host's field holds, one change after another
    std::string answer;
  } cases[] = {
      {engine::DialogKind::number, "0", {"\b", "2", "5"}, false, "25"},
      {engine::DialogKind::number, "0", {"2", "\b", "5"}, false, "05"},
      {engine::DialogKind::text, "", {"Nov", "\b", "ya"}, false, "Noya"},
      {engine::DialogKind::text, "AB", {"\b", "\b", "\b", "C"}, false, "C"},
      {engine::DialogKind::number, "1", {"x", "2"}, false, "12"},
      {engine::DialogKind::text, "Nova", {"No", "Nora"}, true, "Nora"},
      {engine::DialogKind::text, "", {"teh", "the "}, true, "the "},
      {engine::DialogKind::number, "0", {"", "2a5"}, true, "25"},
  };
  for (const Case& c : cases) {
    Fixture f;
    Answers& answers = screen_with_answers(f);
    if (c.kind == engine::DialogKind::number) {
      // The number goes in as a double and is shown without decimals: 0 has to appear as "0",
      // which the host's text entry is compared with below.
      f.engine.dialogs().ask_number("Song offset (ms)", std::stod(c.initial));
    } else {
      f.engine.dialogs().ask_text("Name", c.initial);
    }
    f.engine.run_frame();
    // The host is told what the dialog holds, so that a field of its own starts from it.
    EXPECT_EQ(f.host.text_entry(), (engine::TextEntry{c.initial, false, c.kind == engine::DialogKind::number}));
    // No frame runs between the pieces, so the dialog gets them together. Were all the text taken
    // before the keys, the second case would give "02" and not "05".
    for (const std::string& piece : c.typed) {
      if (c.field) {
        f.host.replace_text(piece);
      } else if (piece == "\b") {
        f.host.tap_key(engine::keys::backspace);
      } else {
        f.host.type_text(piece);
      }
    }
    // Enter comes in the same frame as the text and has to act after it, or the last pieces would
    // be missing from the answer.
    f.host.tap_key(engine::keys::enter);
    // The first frame takes the input and closes the dialog; by the end of the second the answer
    // has reached the object.
    f.engine.run_frame();
    f.engine.run_frame();
    ASSERT_EQ(answers.got.size(), 1u) << c.answer;
    EXPECT_EQ(answers.got[0].text, c.answer);
    EXPECT_FALSE(f.host.text_entry()) << "the host's typing ends with the dialog";
  }
}

// Enter goes to the focused button in a text entry too: after a move to Cancel it answers with ok
// false, although a text has been typed.
TEST(Dialogs, EnterOnCancelLeavesATextEntryUnchanged) {
  Fixture f;
  Answers& answers = screen_with_answers(f);
  f.engine.dialogs().ask_text("Name", "");
  f.host.type_text("Nova");
  f.engine.run_frame();
  picture(f.engine, "dialog_text_ok_focused");
  // The arrow moves the focus from OK to Cancel. It gets a frame of its own, so that the move can
  // be checked before Enter is pressed.
  f.host.tap_key(engine::keys::down);
  f.engine.run_frame();
  EXPECT_FALSE(f.engine.dialogs().ok_focused());
  f.host.tap_key(engine::keys::enter);
  f.engine.run_frame();
  f.engine.run_frame();
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_FALSE(answers.got[0].ok);
}

}  // namespace

// The settings screen and its screens: the switches and when they are stored, the song
// offset, the problem report, the pad opacity slider, the pad position editor, the
// Keys & mat screen and the sync screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/files.hpp"
#include "engine/core/ini.hpp"
#include "game/settings_file.hpp"
#include "shell/keys_and_mat_screen.hpp"
#include "shell/pad_opacity.hpp"
#include "shell/pad_positions.hpp"
#include "shell/settings_screen.hpp"
#include "shell/sync_screen.hpp"
#include "shell_driver.hpp"
#include "support/game_server.hpp"

namespace {

using shell::SettingsControl;

// Opens one screen and gives it two frames to settle. The tests compare two places: game.settings,
// which changes as soon as a control acts, and the settings file, which some controls write at
// once and others only when the screen is left.
struct SettingsFixture : shell_testing::ShellFixture {
  explicit SettingsFixture(const char* screen = "settings") {
    engine.start(screen);
    frames(2);
  }
  // Loads the file from disk on each call, so a test sees what has really been written and not a
  // copy from before the last action.
  engine::IniFile file() const { return engine::IniFile::load(settings_path()); }
  // A missing key reads as -1, which is how the tests tell that nothing was stored. It cannot tell
  // that apart from a stored -1.
  double stored(const char* section, const std::string& key) const { return file().read_real(section, key, -1); }
  // Finds the object by its type in the screen now showing, and the result is used without a
  // check, so that screen must hold one. Call it again after a change of screen instead of keeping
  // the old reference.
  template <class T>
  T& object() {
    return *engine.screen().find<T>();
  }
  // A tap in the middle of one of the settings screen's controls.
  void tap_control(SettingsControl control) {
    // The control's number is its index among the screen's controls, so SettingsControl must list
    // them in the order in which the screen adds them. This works only while the settings screen
    // is showing.
    const engine::Rect& r = object<shell::SettingsScreen>().controls().area(int(control));
    tap((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  }
};

TEST(SettingsScreen, SwitchesAreStoredOnlyWhenTheScreenIsLeftWithBack) {
  SettingsFixture f;
  f.tap_control(SettingsControl::vibration);
  f.tap_control(SettingsControl::break_stage);
  // One tap on each switch turns vibration on and stage break off, so the test depends on their
  // starting values in fresh settings: vibration off, stage break on.
  EXPECT_TRUE(f.game.settings.vibrate);
  EXPECT_FALSE(f.game.settings.break_stage);
  EXPECT_EQ(f.device.calls.back(), "vibrate 100") << "switching vibration on vibrates once";
  EXPECT_EQ(f.stored("settings", "vibrate"), -1) << "nothing stored before Back";

  // Counts the calls instead of looking at the last one, because the call made by the first tap
  // stays in the list and would hide whether switching off vibrated too.
  const auto vibrations = [&] { return std::count(f.device.calls.begin(), f.device.calls.end(), "vibrate 100"); };
  f.tap_control(SettingsControl::vibration);
  EXPECT_EQ(vibrations(), 1) << "switching it off does not vibrate";
  // The third tap leaves vibration on, so the 1 read from the file below differs from both a
  // missing key (-1) and a stored off (0).
  f.tap_control(SettingsControl::vibration);
  f.key(engine::keys::back);
  f.frames(1);
  EXPECT_EQ(f.shown(), "main_menu");
  EXPECT_EQ(f.stored("settings", "vibrate"), 1);
  EXPECT_EQ(f.stored("settings", "breakstage"), 0);
  EXPECT_EQ(f.stored("settings", "keeplogin"), 0);
}

TEST(SettingsScreen, KeepLoginIsRefusedWhileLoggedOutAndKeepsTheProfileWhenOn) {
  SettingsFixture f;
  f.tap_control(SettingsControl::keep_login);
  EXPECT_FALSE(f.game.settings.keep_login);
  ASSERT_EQ(f.device.toasts.size(), 1u);
  EXPECT_EQ(f.device.toasts[0], "You must be logged in to enable this option");

  // The login is filled in by hand, so no server is needed. The refused tap left the switch off,
  // and this second tap therefore turns it on.
  f.game.profile.logged_in = true;
  f.game.profile.user_id = "ANA";
  f.game.profile.session = "t0ken";
  f.tap_control(SettingsControl::keep_login);
  EXPECT_TRUE(f.game.settings.keep_login);
  f.key(engine::keys::back);
  EXPECT_EQ(f.stored("settings", "keeplogin"), 1);
  EXPECT_EQ(f.file().read_string("local_profile", "player", ""), "ANA");
  EXPECT_EQ(f.device.credential, "session=t0ken") << "the session goes to the credential store, never the file";
  // Searches the raw text of the file rather than one key, so the session would be found under
  // whatever name it had been written.
  EXPECT_EQ(engine::read_file(f.game.paths.settings_file()).value_or("").find("t0ken"), std::string::npos);

  // Turned off, the login is no longer kept.
  f.engine.start("settings");
  f.frames(2);
  f.tap_control(SettingsControl::keep_login);
  f.key(engine::keys::back);
  EXPECT_EQ(f.stored("settings", "keeplogin"), 0);
  EXPECT_EQ(f.device.credential, "");
}

TEST(SettingsScreen, TheSongOffsetIsStoredAsSoonAsItIsConfirmed) {
  SettingsFixture f;
  // The answer has to be queued before the tap, because the tap opens the dialog that takes it. It
  // holds whether the dialog was confirmed and the text typed.
  f.engine.dialogs().script({true, "-35"});
  f.tap_control(SettingsControl::song_offset);
  f.frames(2);
  EXPECT_EQ(f.game.settings.song_offset_ms, -35);
  EXPECT_EQ(f.stored("settings", "cr_delay"), -35) << "in the file without leaving the screen";

  // The text is a valid new offset, so only the false can be what keeps -35 in place.
  f.engine.dialogs().script({false, "80"});
  f.tap_control(SettingsControl::song_offset);
  f.frames(2);
  EXPECT_EQ(f.game.settings.song_offset_ms, -35) << "a cancelled dialog keeps the offset";
}

TEST(SettingsScreen, TheKeyboardReachesEveryControlAndReloadSongsOpensItsPicker) {
  SettingsFixture f;
  // From the vibration switch the arrows walk down the rows to the nearest button below,
  // across the buttons and down to Pad opacity, and Enter opens it.
  auto& screen = f.object<shell::SettingsScreen>();
  EXPECT_EQ(screen.controls().focus(), int(SettingsControl::vibration));
  // Three steps down lead from vibration to keep login, the last switch above the buttons; the
  // next one lands on reload songs, in the middle of the row.
  for (int i = 0; i < 3; ++i) f.key(engine::keys::down);
  EXPECT_EQ(screen.controls().focus(), int(SettingsControl::keep_login));
  f.key(engine::keys::down);
  EXPECT_EQ(screen.controls().focus(), int(SettingsControl::reload_songs));
  f.key(engine::keys::left);
  EXPECT_EQ(screen.controls().focus(), int(SettingsControl::song_offset));
  // The row runs song offset, reload songs, report problem, so it takes two steps right from song
  // offset to reach the last.
  f.key(engine::keys::right);
  f.key(engine::keys::right);
  EXPECT_EQ(screen.controls().focus(), int(SettingsControl::report_problem));
  f.key(engine::keys::down);
  EXPECT_EQ(screen.controls().focus(), int(SettingsControl::pad_opacity));
  f.key(engine::keys::enter);
  f.frames(1);
  EXPECT_EQ(f.shown(), "pad_opacity");
  f.key(engine::keys::back);
  f.frames(1);
  EXPECT_EQ(f.shown(), "settings");
  // The screen is looked up anew because the settings were left and opened again; the reference
  // taken at the top belongs to the earlier visit.
  EXPECT_EQ(f.object<shell::SettingsScreen>().controls().focus(), int(SettingsControl::pad_opacity))
      << "the focus stays where it was";
  f.key(engine::keys::back);
  f.frames(1);
  ASSERT_EQ(f.shown(), "main_menu");
  // Coming from the main menu the focus is back on vibration, so the remembered focus holds only
  // for a return from one of the settings' own screens.
  f.engine.goto_screen("settings");
  f.frames(2);
  EXPECT_EQ(f.object<shell::SettingsScreen>().controls().focus(), int(SettingsControl::vibration))
      << "from the main menu it starts at the top";

  // Reload songs first asks what to read again; Back leaves it untouched.
  f.tap_control(SettingsControl::reload_songs);
  f.frames(1);
  EXPECT_EQ(f.shown(), "reload_songs");
  f.key(engine::keys::back);
  f.frames(1);
  EXPECT_EQ(f.shown(), "settings");
}

TEST(SettingsScreen, TheSelectionTimeLimitGoesRoundItsChoicesAndIsStoredAtOnce) {
  SettingsFixture f;
  EXPECT_EQ(f.game.settings.selection_time_limit, 0) << "off at home";
  // The keyboard reaches it beside Pad opacity.
  const auto& screen = f.object<shell::SettingsScreen>();
  // Four steps down reach reload songs, one right report problem, and one more down pad opacity,
  // which has the time limit on its right.
  for (engine::Key k : {engine::keys::down, engine::keys::down, engine::keys::down, engine::keys::down,
                        engine::keys::right, engine::keys::down})
    f.key(k);
  ASSERT_EQ(screen.controls().focus(), int(SettingsControl::pad_opacity));
  f.key(engine::keys::right);
  EXPECT_EQ(screen.controls().focus(), int(SettingsControl::selection_time_limit));
  f.key(engine::keys::enter);
  EXPECT_EQ(f.game.settings.selection_time_limit, 60);
  // Enter has gone from off to 60. These two taps pass 99 and come back to off, so the loop below
  // starts its round from 0 and sees 60, 99 and 0 in turn.
  f.tap_control(SettingsControl::selection_time_limit);
  f.tap_control(SettingsControl::selection_time_limit);
  for (int expected : {60, 99, 0}) {
    f.tap_control(SettingsControl::selection_time_limit);
    EXPECT_EQ(f.game.settings.selection_time_limit, expected);
    EXPECT_EQ(f.stored("settings", "select_time_limit"), expected);
    // Spoils the value in memory before reading, so the check after it can pass only if the number
    // came from the file. The reading also restores the value from which the next tap steps on.
    f.game.settings.selection_time_limit = -1;
    game::read_settings(f.game);
    EXPECT_EQ(f.game.settings.selection_time_limit, expected);
  }
  // A number the screen never offers is no limit.
  engine::IniFile file = f.file();
  // Writes the number straight into the file, since no tap can produce a 5. Reading it back must
  // fall to 0 and not keep it or pick the nearest choice.
  file.write_real("settings", "select_time_limit", 5);
  ASSERT_TRUE(file.save());
  game::read_settings(f.game);
  EXPECT_EQ(f.game.settings.selection_time_limit, 0);
}

TEST(ProblemReport, GuardsSendingAndReplies) {
  SettingsFixture f;
  if (!engine::file_exists(PELLOMIRA_SERVER_PROGRAM)) GTEST_SKIP() << "this build has no game server";
  // The server is given a folder for its packs, and an empty one will do, because a problem report
  // needs no songs.
  std::filesystem::create_directories(f.root / "no_packs");
  testing_support::GameServer server(PELLOMIRA_SERVER_PROGRAM, (f.root / "no_packs").string(), f.root);
  ASSERT_TRUE(server.listening());

  f.host.set_real_time(true);  // the replies come in real time
  f.game.paths.server = server.url();
  // The profile is still logged out here, so the report is refused before any dialog opens; no
  // answer has been queued for one.
  f.tap_control(SettingsControl::report_problem);
  EXPECT_EQ(f.device.toasts.back(), "You must be logged in to report a bug");

  f.game.profile.logged_in = true;
  f.game.profile.user_id = "ANA";
  f.engine.dialogs().script({true, "   "});
  f.tap_control(SettingsControl::report_problem);
  f.frames(1);  // the dialog's answer comes with the next frame
  EXPECT_FALSE(f.object<shell::SettingsScreen>().report_sending()) << "a blank text sends nothing";

  // The # and the & have a meaning of their own in URLs and form data, so this text also sends
  // characters that need encoding.
  f.engine.dialogs().script({true, "The #wheel & the banner skip"});
  f.tap_control(SettingsControl::report_problem);
  f.frames(1);
  ASSERT_TRUE(f.object<shell::SettingsScreen>().report_sending());
  // Calls act directly instead of tapping, so no frame runs between the check above and this
  // second request. The first report is then still on its way and the request is turned down with
  // a toast.
  f.object<shell::SettingsScreen>().act(SettingsControl::report_problem);  // before the reply can come
  EXPECT_EQ(f.device.toasts.back(), "Sending your bug report, please wait");
  // Waits at most 600 frames for the reply. The outcome of the wait is not checked, but the toast
  // below differs from the one for a report still being sent.
  f.run_until([&] { return !f.object<shell::SettingsScreen>().report_sending(); }, 600);
  EXPECT_EQ(f.device.toasts.back(), "Thanks, your report was sent.");

  // Nobody listens: the report fails, says so, and may be sent again.
  f.game.paths.server = "http://127.0.0.1:" + std::to_string(testing_support::free_loopback_port());
  f.engine.dialogs().script({true, "again"});
  f.tap_control(SettingsControl::report_problem);
  f.frames(1);
  ASSERT_TRUE(f.object<shell::SettingsScreen>().report_sending());
  f.run_until([&] { return !f.object<shell::SettingsScreen>().report_sending(); }, 600);
  EXPECT_EQ(f.device.toasts.back(), "An error occurred while reporting the bug");
  f.engine.dialogs().script({true, "once more"});
  f.tap_control(SettingsControl::report_problem);
  f.frames(1);
  // Sending again shows that the failure has cleared the sending state; had it stayed set, the tap
  // would only have brought the toast asking to wait.
  EXPECT_TRUE(f.object<shell::SettingsScreen>().report_sending());
}

TEST(PadOpacity, TheSliderGoesInHundredthsByTouchAndFivesByKeysAndIsStoredOnBack) {
  SettingsFixture f("pad_opacity");
  auto& slider = f.object<shell::PadOpacity>();
  const double y = shell::PadOpacity::bar_y;
  ASSERT_DOUBLE_EQ(slider.slider_x(), slider.right_limit()) << "opacity 1 at the start";
  // Grab the slider a little right of its centre and drag it far left, past the limit.
  f.host.touch_down(1, slider.slider_x() + 5, y);
  f.frames(1);
  // The pointer at 20 lies left of the bar, and the slider stops at its limit. The drag goes on
  // while the finger is down, so the move to 900 then takes it to the other end.
  f.host.touch_move(1, 20, y);
  f.frames(1);
  EXPECT_DOUBLE_EQ(f.game.settings.pad_opacity, 0);
  EXPECT_DOUBLE_EQ(slider.slider_x(), slider.left_limit());
  f.host.touch_move(1, 900, y);
  f.frames(1);
  EXPECT_DOUBLE_EQ(f.game.settings.pad_opacity, 1);
  f.host.touch_up(1, 900, y);
  f.frames(1);
  // A press on the bar puts the slider there: a third of the way is 33 hundredths.
  const double third = slider.left_limit() + (slider.right_limit() - slider.left_limit()) / 3;
  f.tap(third, y);
  EXPECT_DOUBLE_EQ(f.game.settings.pad_opacity, 0.33);
  f.key(engine::keys::right);
  EXPECT_DOUBLE_EQ(f.game.settings.pad_opacity, 0.35) << "to the next step of 5";
  f.key(engine::keys::right);
  EXPECT_DOUBLE_EQ(f.game.settings.pad_opacity, 0.4);
  f.key(engine::keys::left);
  EXPECT_DOUBLE_EQ(f.game.settings.pad_opacity, 0.35);
  // From 0.35 it takes seven steps of 0.05 to reach 0, so the last three of the ten presses push
  // against the limit.
  for (int i = 0; i < 10; ++i) f.key(engine::keys::left);
  EXPECT_DOUBLE_EQ(f.game.settings.pad_opacity, 0) << "held at the left limit";
  // One step up from 0 gives 0.05, a value that differs from the starting 1 and from a missing
  // key, so the file shows that Back stored it.
  f.key(engine::keys::right);
  f.key(engine::keys::back);
  EXPECT_EQ(f.stored("settings", "opacity"), 0.05);
  f.frames(1);
  EXPECT_EQ(f.shown(), "settings");
}

// Opens the pad position editor. Its tests follow a pad through three places: the editor's pieces,
// which are the working copy, game.settings, which play uses, and the file. The last two change
// only when the question on leaving is answered with yes.
struct EditorFixture : SettingsFixture {
  EditorFixture() : SettingsFixture("pad_positions") {}
  shell::PadPositions& editor() { return object<shell::PadPositions>(); }
  // Every pad's stored point, as the file has it (-1 for a missing key).
  std::vector<double> stored_pads() const {
    // The list runs x1, y1, x2, y2 and so on. Pads count from 1, so pad p has its x at 2 * (p - 1)
    // and its y right after it; pad 7 is at 12 and 13.
    std::vector<double> values;
    const engine::IniFile f = file();
    for (int pad = 1; pad <= game::touch_pad_count; ++pad) {
      values.push_back(f.read_real("virtual_keys", "x" + std::to_string(pad), -1));
      values.push_back(f.read_real("virtual_keys", "y" + std::to_string(pad), -1));
    }
    return values;
  }
  // Leaves an edit that has changes and answers the question it raises. The answer is queued
  // before Back opens the dialog, and the two frames let it arrive and take effect.
  void answer_back(bool yes) {
    engine.dialogs().script({yes, ""});
    key(engine::keys::back);
    frames(2);
  }
};

TEST(PadPositions, ResetThenSaveStoresTheDefaultsOfTheModeAlone) {
  EditorFixture f;
  // Gives each pad an x of its own, such as 507 for pad 7, and stores it, so a pad that the reset
  // should not touch can be recognised afterwards. The y values keep their defaults.
  for (int pad = 1; pad <= game::touch_pad_count; ++pad) f.game.settings.pad_x[pad] = 500 + pad;
  ASSERT_TRUE(game::write_pad_centres(f.game, 1, game::touch_pad_count));
  f.tap(380, 290);  // single
  ASSERT_TRUE(f.editor().editing());
  ASSERT_EQ(f.editor().pieces().size(), 6u);
  f.tap(480, 270);  // reset
  f.answer_back(true);
  EXPECT_FALSE(f.editor().editing());
  const std::vector<double> stored = f.stored_pads();
  for (int pad = 1; pad <= game::touch_pad_count; ++pad) {
    // Single play owns pads 1 to 6. Those must be back at their defaults, while pad 7 and the rest
    // still hold the 500 + pad written above, although the same file was saved again.
    const bool single = pad <= 6;
    EXPECT_EQ(stored[2 * (pad - 1)], single ? game::default_pad_x[pad] : 500 + pad) << "x of pad " << pad;
    EXPECT_EQ(stored[2 * (pad - 1) + 1], game::default_pad_y[pad]) << "y of pad " << pad;
    EXPECT_EQ(f.game.settings.pad_x[pad], stored[2 * (pad - 1)]) << "play uses pad " << pad;
  }
}

TEST(PadPositions, DraggingMovesOnlyThePieceUnderThePointerAndNoLeavesEverythingAsItWas) {
  EditorFixture f;
  f.tap(580, 290);  // double
  ASSERT_EQ(f.editor().pieces().size(), 10u);
  const auto before_file = f.stored_pads();
  // A copy of the positions that play uses, to show that a No leaves them alone as well as the
  // file.
  const auto before_x = f.game.settings.pad_x;
  // Pad 9, the first pad's centre at (165, 383): a slow drag takes it along...
  f.host.touch_down(1, 165, 383);
  f.frames(1);
  // The small step of 20 and 10 keeps the pointer on the piece. A piece follows only while the
  // pointer is over it, which is why the long jump below leaves it at (185, 373).
  f.host.touch_move(1, 185, 373);
  f.frames(1);
  EXPECT_EQ(f.editor().pieces()[2].x, 185);
  EXPECT_EQ(f.editor().pieces()[2].y, 373);
  // ...a jump off the piece leaves it behind, and it stays there.
  f.host.touch_move(1, 480, 150);
  f.frames(1);
  f.host.touch_move(1, 190, 375);
  f.frames(1);
  EXPECT_EQ(f.editor().pieces()[2].x, 190) << "the pointer came back onto it while still held";
  f.host.touch_up(1, 190, 375);
  f.frames(1);
  EXPECT_EQ(f.editor().pieces()[3].x, 269) << "the other pieces stay";
  f.answer_back(false);
  EXPECT_FALSE(f.editor().editing());
  EXPECT_EQ(f.stored_pads(), before_file);
  EXPECT_EQ(f.game.settings.pad_x, before_x);
  // The first Back only closed the edit, so a second one is needed to leave the screen.
  f.key(engine::keys::back);
  f.frames(1);
  EXPECT_EQ(f.shown(), "settings");
}

TEST(PadPositions, TheKeyboardChoosesAndMovesPadsAndAnUnchangedEditLeavesWithoutAsking) {
  EditorFixture f;
  f.key(engine::keys::enter);  // single, the focused mode
  ASSERT_TRUE(f.editor().editing());
  ASSERT_EQ(f.editor().mode(), shell::PadMode::single);
  // With nothing changed, one Back closes the edit straight away. No answer is queued, and the
  // empty dialog history confirms that no question came up.
  f.key(engine::keys::back);
  EXPECT_FALSE(f.editor().editing()) << "nothing moved: no question";
  EXPECT_TRUE(f.engine.dialogs().history().empty());

  f.key(engine::keys::enter);
  ASSERT_TRUE(f.editor().editing());
  EXPECT_EQ(f.editor().chosen(), 0);
  // Tab and Enter between them take the choice from piece 0 to piece 2.
  f.key(engine::keys::tab);
  f.key(engine::keys::enter);
  ASSERT_EQ(f.editor().chosen(), 2);
  // A copy, not a reference, because the piece itself moves in the steps that follow.
  const shell::PadPositions::Piece before = f.editor().pieces()[2];
  f.key(engine::keys::right);
  EXPECT_EQ(f.editor().pieces()[2].x, before.x + 2) << "a press moves a little";
  // The key is held for 40 frames instead of tapped. A single press moves a pad by 2, so a
  // distance above 40 shows that the movement repeats while the key is down.
  f.host.key_down(engine::keys::down);
  f.frames(40);
  f.host.key_up(engine::keys::down);
  f.frames(1);
  // Measured after the key is up and one more frame has run, so the pad is at rest and the same
  // distance can be expected exactly in the file.
  const double ran = f.editor().pieces()[2].y - before.y;
  EXPECT_GT(ran, 40) << "held, it runs";
  EXPECT_EQ(f.editor().pieces()[1].x, game::default_pad_x[f.editor().pieces()[1].pad]) << "only the chosen pad moves";
  f.answer_back(true);
  // One question in the whole history: the changed edit asked, and the unchanged one before it did
  // not.
  ASSERT_EQ(f.engine.dialogs().history().size(), 1u);
  EXPECT_EQ(f.engine.dialogs().history()[0], "Save changes?");
  const int pad = before.pad;
  EXPECT_EQ(f.stored("virtual_keys", "x" + std::to_string(pad)), before.x + 2);
  EXPECT_EQ(f.stored("virtual_keys", "y" + std::to_string(pad)), before.y + ran);

  // Delete puts the pads back; Escape leaves the editor, then the screen.
  f.key(engine::keys::enter);
  f.key(engine::keys::delete_key);
  EXPECT_EQ(f.editor().pieces()[2].x, game::default_pad_x[pad]);
  f.answer_back(false);
  f.key(engine::keys::back);
  f.frames(1);
  EXPECT_EQ(f.shown(), "settings");
}

// Opens the Keys & mat screen. Panels are numbered from 1 in choose() and panel_key(), but the
// arrays in the bindings start at 0, so panel 3 is keys[2] and buttons[2].
struct KeysAndMatFixture : SettingsFixture {
  KeysAndMatFixture() : SettingsFixture("keys_and_mat") {}
  shell::KeysAndMatScreen& screen() { return object<shell::KeysAndMatScreen>(); }
  game::PanelBindings& bindings() { return game.settings.panel_bindings; }
};

TEST(KeysAndMatScreen, ANewKeyChangesPlacesWithThePanelThatHadItAndIsStored) {
  KeysAndMatFixture f;
  f.screen().choose(3, shell::Binding::key);
  f.key(engine::keys::back);  // Escape arrives as Escape and Back
  EXPECT_FALSE(f.screen().waiting()) << "Back cancels";
  EXPECT_EQ(f.bindings().keys[2], 'S');
  EXPECT_EQ(f.shown(), "keys_and_mat");

  f.screen().choose(3, shell::Binding::key);
  f.host.button(4, true);  // a controller button is not a key choice
  f.frames(1);
  f.host.button(4, false);
  EXPECT_TRUE(f.screen().waiting());
  // Z belonged to panel 1. The two panels exchange their keys, so no key plays two panels and no
  // panel is left without one.
  f.key('Z');
  EXPECT_FALSE(f.screen().waiting());
  EXPECT_EQ(game::panel_key(f.game, 3), 'Z');
  EXPECT_EQ(game::panel_key(f.game, 1), 'S') << "down-left takes the centre's old key";
  // The names in the file stay with the panels and do not follow the keys: key_S is the centre's
  // entry and now holds Z, key_Z is down-left's and holds S.
  EXPECT_EQ(f.file().read_string("keyboard", "key_S", ""), "Z");
  EXPECT_EQ(f.file().read_string("keyboard", "key_Z", ""), "S");

  f.screen().choose(8, shell::Binding::button);
  f.key('K');  // keys do not count when a button is wanted
  EXPECT_TRUE(f.screen().waiting());
  f.host.button(2, true);
  f.frames(1);
  // Button 2 was the centre's and button 7 panel 8's, and they change places just as the keys did.
  EXPECT_EQ(f.bindings().buttons[7], 2);
  EXPECT_EQ(f.bindings().buttons[2], 7) << "the centre takes the second centre's old button";
  EXPECT_EQ(f.stored("controller", "button_G"), 2);
  // The press above was spent on the choice. The button has to be let go and pressed again to be
  // seen as a new press under its new binding.
  f.host.button(2, false);
  f.frames(1);
  f.host.button(2, true);
  f.frames(1);
  EXPECT_TRUE(f.game.panels.pressed(8)) << "the button plays its new panel at once";
  EXPECT_FALSE(f.game.panels.pressed(3));
  f.host.button(2, false);

  // A second start reads them back; Reset brings the defaults back.
  game::Settings read_back;
  // Puts fresh settings into the game and keeps the used ones in read_back. Whatever the reading
  // then restores must have come from the file.
  std::swap(read_back, f.game.settings);
  game::read_settings(f.game);
  EXPECT_EQ(f.game.settings.panel_bindings, read_back.panel_bindings);
  f.frames(1);
  const engine::Rect reset = f.screen().control_area(shell::KeysAndMatScreen::reset_control);
  f.tap((reset.x1 + reset.x2) / 2, (reset.y1 + reset.y2) / 2);
  EXPECT_EQ(f.bindings(), game::PanelBindings{});
  EXPECT_EQ(f.file().read_string("keyboard", "key_S", ""), "S");
}

TEST(KeysAndMatScreen, TheTutorialTakesItsFirstNoteWithTheCentresNewKeyOnly) {
  shell_testing::ShellFixture f;
  // The binding is changed in memory before the tutorial starts, with no visit to the Keys & mat
  // screen and nothing stored.
  f.game.settings.panel_bindings.assign_key(3, 'K');
  f.engine.start("how_to_play");
  // Keys mean something to the note only once it waits. run_until gives a negative number if that
  // does not happen within 1200 frames, and the test stops there.
  ASSERT_GE(f.run_until([&] { return f.note_waits(); }, 1200), 0);
  f.key('S');
  EXPECT_TRUE(f.tutorial()->centre_moving) << "the old key does nothing";
  f.key('K');
  EXPECT_FALSE(f.tutorial()->centre_moving) << "the note is taken";
  EXPECT_TRUE(f.tutorial()->down_left_moving) << "the next one comes";
}

TEST(KeysAndMatScreen, TheTouchPadsChoiceIsStoredAndReadBack) {
  const struct {
    int choice;
    game::TouchPadDrawing drawing;
    const char* stored;
  } cases[] = {{0, game::TouchPadDrawing::automatic, "automatic"},
               {1, game::TouchPadDrawing::always, "always"},
               {2, game::TouchPadDrawing::never, "never"}};
  for (const auto& c : cases) {
    KeysAndMatFixture f;
    // The three choices have consecutive control numbers starting at first_drawing_choice, in the
    // order of the table above.
    const engine::Rect r = f.screen().control_area(shell::KeysAndMatScreen::first_drawing_choice + c.choice);
    f.tap((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    EXPECT_EQ(f.bindings().touch_pads, c.drawing) << c.stored;
    EXPECT_EQ(f.file().read_string("settings", "touch_pads", ""), c.stored);
    // Clears the bindings so that the last check sees the value read from the file and not the one
    // the tap left in memory.
    f.game.settings.panel_bindings = {};
    game::read_settings(f.game);
    EXPECT_EQ(f.bindings().touch_pads, c.drawing) << c.stored;
  }
}

TEST(KeysAndMatScreen, TheDebounceStepsWithinItsLimitsAndIsStored) {
  KeysAndMatFixture f;
  const auto tap_area = [&](int control, int times) {
    const engine::Rect r = f.screen().control_area(control);
    for (int i = 0; i < times; ++i) f.tap((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  };
  tap_area(shell::KeysAndMatScreen::debounce_shorter, 1);
  EXPECT_EQ(f.bindings().debounce_ms, 0) << "off is the shortest";
  // Three taps from 0 give 15, so each step is 5 ms.
  tap_area(shell::KeysAndMatScreen::debounce_longer, 3);
  EXPECT_EQ(f.bindings().debounce_ms, 15);
  EXPECT_EQ(f.stored("controller", "debounce_ms"), 15);
  // Ten more steps would add 50 to the 15; the value ends at max_debounce_ms, and reading the file
  // must give that same limit back.
  tap_area(shell::KeysAndMatScreen::debounce_longer, 10);
  EXPECT_EQ(f.bindings().debounce_ms, game::max_debounce_ms);
  f.game.settings.panel_bindings = {};
  game::read_settings(f.game);
  EXPECT_EQ(f.bindings().debounce_ms, game::max_debounce_ms);
}

TEST(KeysAndMatScreen, TheTestRowTimesEachPanelsPressesAndThePanelsMoveNothing) {
  KeysAndMatFixture f;
  // Frames of exactly 16 ms keep the expected interval a whole number.
  f.host.set_frame_seconds(0.016);
  f.host.key_down('S', 2000);
  f.frames(1);
  EXPECT_TRUE(f.game.panels.held(3));
  EXPECT_FALSE(f.screen().press_interval_ms(3)) << "one press has no time between";
  f.host.key_up('S');
  f.frames(9);
  f.host.key_down('S', 6000);
  f.frames(1);
  ASSERT_TRUE(f.screen().press_interval_ms(3));
  // The presses are ten frames apart, the nine idle ones and the one that reads the second press,
  // which makes 160 ms. The second came 6 ms into its frame and the first 2 ms into its own, which
  // adds 4: 164 ms.
  EXPECT_NEAR(*f.screen().press_interval_ms(3), 10 * 16 + 4, 1e-9);
  EXPECT_FALSE(f.screen().waiting()) << "the centre panel is not Enter here";
  f.host.tap_key('Q');
  f.frames(1);
  EXPECT_EQ(f.shown(), "keys_and_mat") << "an upper panel is not Back here";
}

TEST(SyncScreen, TheMedianOfTheCountedPressesIsProposedAndAcceptedAsTheOffset) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> presses;  // beat (from 0; negative: count-in) and distance
    std::optional<double> proposal;
  };
  std::vector<std::pair<int, double>> steady, outliers, few;
  for (int beat = 0; beat < 16; ++beat) steady.push_back({beat, 30});
  // Sorted, this is three times -200, then 13 to 18, then seven times 40. The eighth and ninth of
  // the sixteen are 17 and 18, and their mean of 17.5 rounds to the 18 expected below.
  for (int beat = 0; beat < 16; ++beat) outliers.push_back({beat, beat < 3 ? -200 : beat < 9 ? 10 + beat : 40});
  for (int beat = 0; beat < 7; ++beat) few.push_back({beat, 20});
  std::vector<std::pair<int, double>> doubled = steady;
  // Position 4 comes right after beat 3's own press, so the extra one is played as the second on
  // that beat.
  doubled.insert(doubled.begin() + 4, {3, -100});  // a second press on beat 3 does not count
  doubled.insert(doubled.begin(), {-2, 0});        // nor one on the count-in
  const Case cases[] = {
      {"sixteen presses 30 ms late", steady, 30},
      {"outliers do not move the median: -200 x3, 13 to 18, 40 x7", outliers, 18},
      {"seven presses are too few", few, std::nullopt},
      {"count-in and second presses are not counted", doubled, 30},
  };
  for (const Case& c : cases) {
    SettingsFixture f("sync");
    auto& sync = f.object<shell::SyncScreen>();
    f.key(engine::keys::enter);
    ASSERT_EQ(sync.stage(), shell::SyncScreen::Stage::running) << c.what;
    EXPECT_EQ(f.device.music_start, 0) << c.what;
    for (const auto& [beat, distance] : c.presses) {
      // The test sets the music's clock itself, to the beat's time plus the distance, so the
      // distance is exactly how late the press is. The key is looked up from the bindings because
      // the centre panel's key can be changed.
      f.device.music_position = shell::sync_beat_time(beat) + distance;
      f.key(game::panel_key(f.game, 3));
    }
    f.device.music_position = shell::sync_beat_time(16) + 1;  // the beat is over
    f.frames(1);
    // Puts the clock back to the start; a new run begun by Try again would otherwise find the
    // music already past its last beat.
    f.device.music_position = 0;
    ASSERT_EQ(sync.stage(), shell::SyncScreen::Stage::result) << c.what;
    EXPECT_EQ(sync.proposal(), c.proposal) << c.what;
    f.key(engine::keys::enter);  // Accept when there is a proposal, Try again otherwise
    f.frames(1);
    if (c.proposal) {
      EXPECT_EQ(f.game.settings.song_offset_ms, *c.proposal) << c.what;
      EXPECT_EQ(f.stored("settings", "cr_delay"), *c.proposal) << c.what;
      EXPECT_EQ(f.shown(), "settings") << c.what;
    } else {
      // With no proposal nothing may reach the file, and -1 shows that the key is still missing.
      EXPECT_EQ(f.stored("settings", "cr_delay"), -1) << c.what;
      EXPECT_EQ(sync.stage(), shell::SyncScreen::Stage::running) << c.what;
    }
  }
}

TEST(SyncScreen, TheLastPlaysProposeTheOffsetMovedByTheirMedianError) {
  SettingsFixture f("sync");
  auto& sync = f.object<shell::SyncScreen>();
  EXPECT_EQ(sync.offset_from_plays(), std::nullopt) << "no play yet";
  f.game.settings.song_offset_ms = 5;
  f.game.play.timing.recent_medians = {10, 30, 14};  // the presses came late
  // The median of 10, 30 and 14 is 14, and it is added to the offset already in use: 5 + 14 = 19.
  // The outlying 30 has no pull on it.
  EXPECT_EQ(sync.offset_from_plays(), 19);
  f.host.tap_key(engine::Key{'P'});
  f.frames(2);
  EXPECT_DOUBLE_EQ(f.game.settings.song_offset_ms, 19);
  EXPECT_DOUBLE_EQ(f.stored("settings", "cr_delay"), 19);
}

TEST(SyncScreen, OnATouchScreenTheLastPlaysOffsetHasItsButtonAndOtherTapsStartTheBeat) {
  struct Case {
    const char* what;
    bool touch_screen, played;
    double tap_y;
    bool offset_taken;
  };
  const Case cases[] = {
      {"the button takes the plays' offset", true, true, 432, true},
      {"a tap beside it starts the beat", true, true, 300, false},
      {"without plays there is no button: the tap starts the beat", true, false, 432, false},
      {"the desktop draws no button: a click there starts the beat", false, true, 432, false},
  };
  for (const Case& c : cases) {
    SettingsFixture f("sync");
    // The button exists only on a touch screen and only after a play, so both are set up before
    // the tap. The same tap at y 432 therefore means two different things in the table.
    f.host.set_touch_screen(c.touch_screen);
    f.game.settings.song_offset_ms = 5;
    if (c.played) f.game.play.timing.recent_medians = {10, 30, 14};
    f.tap(480, c.tap_y);
    f.frames(1);
    if (c.offset_taken) {
      EXPECT_DOUBLE_EQ(f.game.settings.song_offset_ms, 19) << c.what;
      EXPECT_DOUBLE_EQ(f.stored("settings", "cr_delay"), 19) << c.what;
      EXPECT_EQ(f.shown(), "settings") << c.what;
    } else {
      // The offset still at 5 and the beat running show that the tap did one thing only.
      EXPECT_DOUBLE_EQ(f.game.settings.song_offset_ms, 5) << c.what;
      EXPECT_EQ(f.object<shell::SyncScreen>().stage(), shell::SyncScreen::Stage::running) << c.what;
    }
  }
}

TEST(SyncScreen, TheMedianOfAnEvenCountIsTheMeanOfTheMiddleTwo) {
  EXPECT_EQ(shell::median_ms({}), std::nullopt);
  EXPECT_EQ(shell::median_ms({5}), 5);
  // The input need not be sorted: in order it is -10, 10, 20, 40, and the middle two give 15. The
  // result is in whole milliseconds, so the 1.5 below becomes 2.
  EXPECT_EQ(shell::median_ms({40, -10, 20, 10}), 15);
  EXPECT_EQ(shell::median_ms({1, 2}), 2) << "1.5 rounds to 2";
}

}  // namespace

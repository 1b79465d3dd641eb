// Start-up on the first screen: start values, settings.dat with its defaults, the kept
// login, the folder tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "engine/core/files.hpp"
#include "engine/core/ini.hpp"
#include "game/settings_file.hpp"
#include "support/game_fixture.hpp"

namespace {

using testing_support::GameFixture;

// Each test prepares a GameFixture with its own temporary folders, by writing settings.dat,
// setting up the recording device or leaving both untouched, then starts the "startup" screen and
// reads the result from the game's state, the files and the device. The preparation has to come
// before engine.start, because most tests check the outcome straight after it without running a
// frame. Tests of what survives a restart carry settings.dat over to a second fixture, since
// fixtures share nothing.
TEST(StartUp, AFirstLaunchWithoutSettingsTakesEveryDefaultAndMakesTheFolders) {
  GameFixture f;
  f.engine.start("startup");
  const auto& s = f.game.settings;
  EXPECT_EQ(s.vibrate, 0);
  EXPECT_EQ(s.break_stage, 1);
  EXPECT_EQ(s.pad_opacity, 1);
  EXPECT_EQ(s.song_offset_ms, 0);
  EXPECT_EQ(s.tutorial_done, 0);
  EXPECT_EQ(s.pad_x[3], 735);
  EXPECT_EQ(s.pad_y[16], 466);
  EXPECT_EQ(f.game.profile.logged_in, 0);
  EXPECT_EQ(f.game.profile.user_id, "USER_ID");
  // The fixture gives the device its "sd" folder as root, so the folders checked below are looked
  // for under root / "sd".
  EXPECT_EQ(f.game.paths.storage_root, f.device.root);
  for (const char* folder :
       {"Pellomira/channels/OriginalTunes", "Pellomira/noteskins", "Pellomira/game_data", "Pellomira/cache"}) {
    EXPECT_TRUE(std::filesystem::is_directory(f.root / "sd" / folder)) << folder;
  }
  // "create_nomedia" is what the recording device notes for mark_no_media; it is searched for
  // because other calls may be recorded around it.
  EXPECT_NE(std::find(f.device.calls.begin(), f.device.calls.end(), "create_nomedia"), f.device.calls.end());
}

// A kept session counts as logged in without asking the server; an older game's kept
// password waits for the login screen, which logs in with it once.
TEST(StartUp, AKeptSessionCountsAsLoggedInWithoutTheServerAndAKeptPasswordLogsInOnce) {
  // The first two fields are the input, the others the state expected after start-up.
  struct Case {
    double keeplogin;
    std::string credential;
    bool logged, auto_login;
    std::string player, password, session;
  };
  // The prefix "session=" tells the two kinds of credential apart: "session=t0k" gives the session
  // "t0k" and leaves the password at its default, while the bare "s3cret" becomes the password.
  // With keeplogin 0 the player, level and credential are all passed over, though they are still
  // stored.
  for (const Case& c : {Case{1, "session=t0k", true, false, "ALICE", "PASSWORD", "t0k"},
                        Case{1, "s3cret", false, true, "ALICE", "s3cret", ""},
                        Case{0, "session=t0k", false, false, "USER_ID", "PASSWORD", ""}}) {
    GameFixture f;
    engine::IniFile file = engine::IniFile::load(f.settings_path());
    file.write_real("settings", "keeplogin", c.keeplogin);
    file.write_string("local_profile", "player", "ALICE");
    file.write_real("local_profile", "level", 7);
    file.write_real("virtual_keys", "x1", 120);
    ASSERT_TRUE(file.save());
    f.device.credential = c.credential;
    f.engine.start("startup");
    EXPECT_EQ(f.game.profile.logged_in, c.logged) << c.credential;
    EXPECT_EQ(f.game.profile.auto_login, c.auto_login) << c.credential;
    EXPECT_EQ(f.game.profile.user_id, c.player);
    EXPECT_EQ(f.game.profile.progress.level, c.keeplogin == 1 ? 7 : 0);
    EXPECT_EQ(f.game.profile.password, c.password);
    EXPECT_EQ(f.game.profile.session, c.session);
    // Pad positions don't depend on the kept login: x1 is read in the keeplogin 0 case too.
    EXPECT_EQ(f.game.settings.pad_x[1], 120);
  }
}

TEST(StartUp, NumbersInSettingsBeyondTheirUseAreHeldAtTheirLimits) {
  GameFixture f;
  // The 20-digit values lie beyond even a 64-bit integer, so they have to be limited before they
  // are converted to int. keeplogin=1 is needed for the level and grades to be read at all.
  ASSERT_TRUE(engine::write_file_atomic(f.settings_path(),
                                        "[settings]\nkeeplogin=1\ncr_delay=-99999999999999999999\nopacity=7\n"
                                        "[local_profile]\nlevel=99999999999999999999\nsd=-99999999999999999999\n"
                                        "[virtual_keys]\nx1=99999999999999999999\n"
                                        "[controller]\nbutton_Z=99999999999999999999\nbutton_Q=-5\n"));
  f.engine.start("startup");
  const auto& s = f.game.settings;
  EXPECT_EQ(s.song_offset_ms, -10'000);
  EXPECT_EQ(s.pad_opacity, 1);
  EXPECT_EQ(s.pad_x[1], 1920);
  // The level and the grade counts have no narrower limit of their own, so they stop at the ends
  // of int.
  EXPECT_EQ(f.game.profile.progress.level, std::numeric_limits<int>::max());
  EXPECT_EQ(f.game.profile.progress.grades.all_perfect, std::numeric_limits<int>::min());

  const auto& buttons = f.game.settings.panel_bindings.buttons;
  EXPECT_EQ(buttons[0], 1023);  // Z: on a button no controller has
  EXPECT_EQ(buttons[1], -1);    // Q: on no button
  for (int i = 2; i < 10; ++i) EXPECT_EQ(buttons[i], i) << "the other panels keep theirs";
}

TEST(StartUp, WritesACrashLeftHalfDoneAreClearedAway) {
  GameFixture f;
  // Process 999999999 cannot exist (ids stop far below): whatever made these is gone.
  const std::string settings_leftover = f.game.paths.private_dir + "/.settings.dat.999999999-0.tmp";
  const std::string cache_leftover = (f.root / "sd/Pellomira/cache/.ssc.cache.999999999-4.tmp").string();
  // A new fixture has only the bare "sd" folder, so the cache folder must exist before a leftover
  // can be put in it.
  ASSERT_TRUE(engine::make_directories((f.root / "sd/Pellomira/cache").string()));
  ASSERT_TRUE(engine::write_file_atomic(settings_leftover, std::string(1 << 20, 'x')));
  ASSERT_TRUE(engine::write_file_atomic(cache_leftover, "[half"));
  f.engine.start("startup");
  // Leftovers are cleared in both places, the private save area and the cache folder on the
  // storage.
  EXPECT_FALSE(engine::file_exists(settings_leftover));
  EXPECT_FALSE(engine::file_exists(cache_leftover));
}

TEST(StartUp, AnOldPasswordKeyMovesToTheCredentialStoreAndLeavesTheFile) {
  GameFixture f;
  engine::IniFile file = engine::IniFile::load(f.settings_path());
  file.write_real("settings", "keeplogin", 1);
  file.write_string("local_profile", "player", "BOB");
  file.write_string("local_profile", "pass", "hunter2");
  ASSERT_TRUE(file.save());
  f.engine.start("startup");
  EXPECT_EQ(f.game.profile.password, "hunter2");
  EXPECT_TRUE(f.game.profile.auto_login);
  EXPECT_EQ(f.device.credential, "hunter2");
  std::string text = engine::read_file(f.settings_path()).value_or("");
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  // An unreadable file would give an empty text and pass the check above; finding BOB proves that
  // the file was read and that only the password left it.
  EXPECT_NE(text.find("BOB"), std::string::npos);

  // The next start reads it from the store.
  GameFixture later;
  // The later fixture starts with an empty save area and credential, so both are handed over; the
  // password can then come only from the credential, as the file no longer holds it.
  std::filesystem::copy_file(f.settings_path(), later.settings_path());
  later.device.credential = f.device.credential;
  later.engine.start("startup");
  EXPECT_EQ(later.game.profile.password, "hunter2");
}

// Each chart keeps its own best beside the song's best, which an older settings.dat
// already has and which still reads; keys that name no chart are passed over.
TEST(StartUp, ChartBestsReadBesideTheSongsBestAndAreWrittenBack) {
  GameFixture f;
  const std::string d = "0123456789abcdef0123456789abcdef";
  // Of the five chart_best keys two are valid. The others have "x" for a chart number, no song id
  // before "-single-2", or no parts at all.
  ASSERT_TRUE(engine::write_file_atomic(f.settings_path(), "[local_score]\n" + d + "=900\n[chart_best]\n" + d +
                                                               "-single-0=500\n" + d + "-double-1=700\n" + d +
                                                               "-single-x=3\n-single-2=4\nnothing=5\n"));
  f.engine.start("startup");
  const game::PlayerSongs& songs = f.game.player_songs;
  EXPECT_EQ(songs.chart_best({d, game::Style::single, 0}), 500);
  EXPECT_EQ(songs.chart_best({d, game::Style::double_play, 1}), 700);
  EXPECT_EQ(songs.chart_best({d, game::Style::single, 1}), 0);
  EXPECT_EQ(songs.chart_bests.size(), 2u);
  // The song's best stays 900 although one of its charts has 700: the two are kept in separate
  // sections.
  EXPECT_EQ(game::read_local_best(engine::IniFile::load(f.settings_path()), d), 900);

  // This chart has no entry yet, and the new best must be in settings.dat when the call returns,
  // because the file is copied next.
  ASSERT_TRUE(game::write_chart_best(f.game, {d, game::Style::double_play, 3}, 812000));
  GameFixture later;
  std::filesystem::copy_file(f.settings_path(), later.settings_path());
  later.engine.start("startup");
  EXPECT_EQ(later.game.player_songs.chart_best({d, game::Style::double_play, 3}), 812000);
  // Writing one chart's best leaves the entries of the others in place.
  EXPECT_EQ(later.game.player_songs.chart_best({d, game::Style::single, 0}), 500);
}

TEST(StartUp, RefusedPermissionsKeepAskingOnTheScreen) {
  GameFixture f;
  f.device.permissions = false;
  f.engine.start("startup");
  f.frames(61);
  EXPECT_EQ(f.game.paths.storage_root, "") << "start-up goes no further";
  // The fixture itself makes "sd", so only the folder below it shows whether start-up went on.
  EXPECT_FALSE(std::filesystem::exists(f.root / "sd" / "Pellomira"));
  f.device.permissions = true;
  f.frames(61);
  EXPECT_EQ(f.game.paths.storage_root, "") << "asked once more only";
}

}  // namespace

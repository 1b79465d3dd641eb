// The account screens, a logged-in player's plays and the ranking against the real
// pellomira-server, from the registration to the logout and a kept login.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/files.hpp"
#include "game/panel_bindings.hpp"
#include "game/settings_file.hpp"
#include "online/account_change_screen.hpp"
#include "online/accounts.hpp"
#include "online/ranking_screen.hpp"
#include "online/registration_screen.hpp"
#include "online_fixture.hpp"
#include "play/life_bar.hpp"
#include "play/play_command.hpp"
#include "play/play_fixture.hpp"
#include "play/profile_credit.hpp"

namespace {

using online_testing::OnlineFixture;
using online_testing::ServerFiles;
using play_testing::make_ssc;
using play_testing::rows;

// Pictures for whoever checks how the screens look: PELLOMIRA_TEST_SCREENSHOTS=DIR.
void picture(OnlineFixture& f, const std::string& name) {
  if (const char* dir = std::getenv("PELLOMIRA_TEST_SCREENSHOTS"))
    f.engine.save_screenshot(std::string(dir) + "/" + name + ".png");
}

// Registration fields (centres of their rectangles) and buttons.
constexpr double name_x = 371, last_name_x = 587, left_x = 371, right_x = 587;
constexpr double first_row = 154, second_row = 194, third_row = 233;

void fill_registration(OnlineFixture& f, const std::string& user_id, const std::string& email,
                       const std::string& password = "step secret") {
  f.type_into(name_x, first_row, "Ana");
  f.type_into(last_name_x, first_row, "Lopez");
  f.type_into(right_x, second_row, email);
  f.type_into(left_x, second_row, user_id);
  f.type_into(left_x, third_row, password);
}
void sign_up(OnlineFixture& f) { f.tap(480, 381); }

// A play of a chart with three taps, of which the first `hits` are stepped on in time.
void play_song(OnlineFixture& f, int hits, bool bot = false) {
  const std::string text =
      make_ssc({rows(4, {}), rows(4, {{0, "10000"}, {2, "00100"}}), rows(4, {{0, "01000"}}), rows(4, {})});
  const std::string path = (f.root / "song.ssc").string();
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(play::select_single_song(f.game, path, text, 1, 0).reason(), "");
  f.game.play.run.autoplay = bot;
  ASSERT_EQ(play::make_play_screen(f.game).reason(), "");
  f.engine.goto_screen("play");
  f.device.music_playing = true;
  f.frames(1);
  const std::pair<double, int> notes[] = {{768, 1}, {1152, 3}, {1536, 2}};
  for (int i = 0; i < hits; ++i) {
    game::PlayState& p = f.game.play;
    for (int guard = 0; p.clock.position + p.clock.rows_this_frame < notes[i].first + 1e-9 && guard < 10000; ++guard)
      f.frames(1);
    f.host.tap_key(game::panel_key(f.game, notes[i].second));
    f.frames(1);
  }
  f.frames(150);
  f.device.music_playing = false;  // the song is over
}

TEST(Accounts, TypingOneKeyAFrameKeepsEveryLetterPanelKeysToo) {
  // As the window delivers a key: its press, the text it types, and its release as the
  // next key goes down.
  OnlineFixture f;
  f.open(game::screens::login);
  picture(f, "login_empty");
  f.open(game::screens::registration);
  picture(f, "registration_empty");
  f.tap(name_x, first_row);
  ASSERT_EQ(f.engine.dialogs().front_kind(), engine::DialogKind::text);
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  for (char c : letters) {
    const engine::Key key = engine::Key('A' + (c - 'a'));
    f.host.key_down(key);
    f.host.type_text(std::string(1, c));
    f.frames(1);
    f.host.key_up(key);
  }
  f.host.tap_key(engine::keys::enter);
  f.frames(2);
  EXPECT_FALSE(f.engine.dialogs().open());
  EXPECT_EQ(f.game.profile.name, letters);
  EXPECT_EQ(f.engine.screen().name(), game::screens::registration);
}

TEST(Accounts, RegisterPlayRankChangeAndLogOutAgainstTheServer) {
  ServerFiles files;
  auto server = files.start();
  OnlineFixture f;
  f.use_server(*server);
  const auto players = [&] { return files.sql("SELECT player, email, country FROM players"); };

  // Registration: nothing goes to the server until every field is right.
  f.open(game::screens::registration);
  sign_up(f);
  EXPECT_EQ(f.last_toast(), "Please fill in every field.");
  fill_registration(f, "eleven char", "ana@example.org");
  sign_up(f);
  EXPECT_EQ(f.engine.dialogs().history().back(), "Only 10 characters are allowed for the user id.");
  f.engine.dialogs().answer({});
  fill_registration(f, "dance star", "ana.example.org");
  sign_up(f);
  EXPECT_EQ(f.last_toast(), "Please enter a valid email address.");
  fill_registration(f, "dance star", "ana@example.org", "seven77");
  sign_up(f);
  EXPECT_EQ(f.engine.dialogs().history().back(), "The password needs at least 8 characters.");
  f.frames(2);
  picture(f, "password_too_short");
  f.engine.dialogs().answer({});
  EXPECT_FALSE(f.engine.screen().find<online::RegistrationScreen>()->signing_up());
  f.frames(30);
  EXPECT_TRUE(players().empty());

  // Ten characters, raised to upper case with the space kept; the country's arrows, which
  // lie on the country's choice: back one, on two.
  fill_registration(f, "dance star", "Ana@Example.org");
  const int country = f.game.profile.country;
  f.tap(505, 239);
  EXPECT_EQ(f.game.profile.country, online::step_country(country, -1));
  f.tap(676, 239);
  f.tap(676, 239);
  EXPECT_EQ(f.game.profile.user_id, "DANCE STAR");
  picture(f, "registration");
  sign_up(f);
  ASSERT_TRUE(f.run_until_toast("You have signed up successfully!"));
  ASSERT_EQ(players().size(), 1u);
  EXPECT_EQ(*players()[0][0], "DANCE STAR");
  EXPECT_EQ(*players()[0][2], "1");

  // The login screen logs in by itself and leads to the profile, kept on the device.
  ASSERT_TRUE(f.run_until_screen(game::screens::profile));
  EXPECT_TRUE(f.game.profile.logged_in);
  EXPECT_EQ(f.game.profile.email, "ana@example.org");
  // The session is kept, never the password.
  EXPECT_TRUE(f.device.credential.starts_with("session=")) << f.device.credential;
  EXPECT_EQ(f.device.credential.find("step secret"), std::string::npos);
  EXPECT_EQ(f.game.profile.password, game::Profile{}.password);
  EXPECT_EQ(f.settings().read_real("settings", "keeplogin", 0), 1);
  EXPECT_EQ(f.settings().read_string("local_profile", "player", ""), "DANCE STAR");
  EXPECT_FALSE(f.settings().key_exists("local_profile", "pass"));

  // A play that beats the empty record: judged again by the server (which asks for the
  // song file), stored, credited and announced.
  play_song(f, 3);
  ASSERT_TRUE(f.run_until_screen(game::screens::results));
  const double first_score = f.game.play.counters.score;
  EXPECT_GT(first_score, 0);
  EXPECT_EQ(f.game.play.records.not_ranked, "");
  EXPECT_EQ(f.game.play.records.board_rank, 1);
  EXPECT_TRUE(f.game.play.records.new_record);
  EXPECT_EQ(f.game.play.records.world_record, first_score);
  EXPECT_EQ(f.game.profile.progress.credits, 1);
  EXPECT_EQ(f.game.profile.progress.grades.all_perfect, 1);
  EXPECT_EQ(f.game.profile.progress.level, 1);  // a new account's first play reaches level 1
  EXPECT_EQ(f.game.profile.progress.experience_needed, 10);
  EXPECT_EQ(f.engine.screen().find_all<play::ResultBanner>().size(), 2u);
  const std::string digest = f.game.song_table.songs[0].digest;
  const auto record = [&] {
    return files.sql("SELECT r.score, p.player FROM records r JOIN players p ON p.id = r.player_id WHERE song_md5 = '" +
                     digest + "'");
  };
  ASSERT_EQ(record().size(), 1u);
  EXPECT_EQ(std::stod(*record()[0][0]), first_score);
  f.frames(4 * 60 + 30);
  picture(f, "results_record");
  f.frames(3 * 60);
  picture(f, "results_level_up");
  ASSERT_TRUE(f.run_until([&] { return std::stod(*files.sql("SELECT credit FROM players")[0][0]) == 1; }));
  EXPECT_EQ(std::stod(*files.sql("SELECT score FROM players")[0][0]), first_score);

  // A lower play sets no record; the bot's play is neither credited nor submitted.
  play_song(f, 1);
  ASSERT_TRUE(f.run_until_screen(game::screens::results));
  EXPECT_LT(f.game.play.counters.score, first_score);
  EXPECT_FALSE(f.game.play.records.new_record);
  EXPECT_EQ(f.game.play.records.world_record, first_score);
  EXPECT_EQ(f.game.profile.progress.credits, 2);
  const double total = f.game.profile.progress.total_score;
  play_song(f, 0, true);
  ASSERT_TRUE(f.run_until_screen(game::screens::results));
  EXPECT_EQ(f.game.profile.progress.credits, 2);
  EXPECT_EQ(f.game.profile.progress.total_score, total);
  EXPECT_EQ(std::stod(*record()[0][0]), first_score);

  // The ranking lists the player with the total score.
  f.open(game::screens::ranking);
  auto* ranking = f.engine.screen().find<online::RankingScreen>();
  ASSERT_TRUE(f.run_until([&] { return ranking->rows().has_value(); }));
  ASSERT_EQ(ranking->rows()->size(), 1u);
  EXPECT_EQ(ranking->rows()->front().user_id, "DANCE STAR");
  EXPECT_EQ(ranking->rows()->front().score, total);
  EXPECT_EQ(ranking->rows()->front().country, 1);
  picture(f, "ranking");

  // The profile shows the counts; the change of account data takes a new user id.
  f.open(game::screens::profile);
  picture(f, "profile");
  f.tap(130, 125);
  ASSERT_TRUE(f.run_until_screen(game::screens::account_change));
  f.frames(2);
  f.type_into(485, 113, "new star");
  f.type_into(485, 193, "short");
  f.tap(479, 439);
  EXPECT_EQ(f.engine.dialogs().history().back(), "The password needs at least 8 characters.");
  f.engine.dialogs().answer({});
  f.type_into(485, 193, "other secret");
  picture(f, "account_change");
  const std::string old_session = f.game.profile.session;
  f.engine.dialogs().script({true, "step secret"});  // the current password proves the change
  f.tap(479, 439);
  ASSERT_TRUE(f.run_until_toast("Your info has been changed!")) << f.last_toast();
  ASSERT_TRUE(f.run_until_screen(game::screens::profile));
  EXPECT_EQ(*players()[0][0], "NEW_STAR");
  EXPECT_EQ(f.settings().read_string("local_profile", "player", ""), "NEW_STAR");
  // The new password ended the old session; the server's new one is kept.
  EXPECT_NE(f.game.profile.session, old_session);
  EXPECT_EQ(f.device.credential, "session=" + f.game.profile.session);

  // The logout leaves nothing of the profile on the device.
  f.frames(2);
  f.engine.dialogs().script({true, ""});
  f.tap(294, 125);
  ASSERT_TRUE(f.run_until_screen(game::screens::login));
  EXPECT_FALSE(f.game.profile.logged_in);
  EXPECT_FALSE(f.settings().section_exists("local_profile"));
  EXPECT_EQ(f.settings().read_real("settings", "keeplogin", 1), 0);
  EXPECT_EQ(f.device.credential, "");

  // A wrong password is refused; the right one logs in and is kept.
  f.frames(2);
  f.type_into(482, 154, "new_star");
  f.type_into(482, 234, "step secret");
  picture(f, "login");
  f.tap(474, 310);
  ASSERT_TRUE(f.run_until_toast("Incorrect player or password."));
  EXPECT_FALSE(f.game.profile.logged_in);
  f.type_into(482, 234, "other secret");
  f.tap(474, 310);
  ASSERT_TRUE(f.run_until_screen(game::screens::profile));

  // The next start is logged in from the device alone: the server is gone by then.
  server.reset();
  testing_support::GameFixture next;
  std::filesystem::copy_file(f.settings_path(), next.settings_path());
  next.device.credential = f.device.credential;
  game::read_settings(next.game);
  EXPECT_TRUE(next.game.profile.logged_in);
  EXPECT_EQ(next.game.profile.user_id, "NEW_STAR");
  EXPECT_EQ(next.game.profile.session, f.game.profile.session);
  EXPECT_EQ(next.game.profile.password, game::Profile{}.password);
  EXPECT_EQ(next.game.profile.progress.credits, 2);
}

// An older game kept the password (in the credential store, or before that in
// settings.dat): the next account screen logs in with it once, and the session replaces
// it. A session the server no longer knows ends the login with the server's words.
TEST(Accounts, AnOlderGamesKeptPasswordLogsInOnceAndTheSessionReplacesIt) {
  ServerFiles files;
  auto server = files.start();
  ASSERT_EQ(server->post_form("/pm/players/register_player.php", {{"name", "Ana"},
                                                                    {"lastname", "Lopez"},
                                                                    {"player", "ANA"},
                                                                    {"pass", "secret words"},
                                                                    {"email", "ana@example.org"},
                                                                    {"country", "2"},
                                                                    {"avatar", "0"}})
                .json["return"],
            1);
  OnlineFixture f;
  f.use_server(*server);
  ASSERT_TRUE(engine::write_file_atomic(f.settings_path(), "[settings]\nkeeplogin=1\n[local_profile]\nplayer=ANA\npass=secret words\n"));
  game::read_settings(f.game);
  EXPECT_FALSE(f.game.profile.logged_in);
  f.open(game::screens::login);
  ASSERT_TRUE(f.run_until_screen(game::screens::profile));
  EXPECT_TRUE(f.game.profile.logged_in);
  EXPECT_EQ(f.game.profile.country, 2);
  EXPECT_TRUE(f.device.credential.starts_with("session=")) << f.device.credential;
  EXPECT_EQ(engine::read_file(f.settings_path()).value_or("").find("secret"), std::string::npos);

  // Ended elsewhere (a password change on another machine ends every session): the profile
  // screen's request is refused, and the player is asked to log in again.
  files.sql("DELETE FROM sessions");
  f.open(game::screens::profile);
  ASSERT_TRUE(f.run_until_screen(game::screens::login));
  EXPECT_EQ(f.last_toast(), "Please log in again.");
  EXPECT_FALSE(f.game.profile.logged_in);
  EXPECT_EQ(f.game.profile.user_id, "ANA");
  EXPECT_EQ(f.device.credential, "");
}

}  // namespace

namespace {

TEST(News, IsShownOncePerRunOnTheMainMenu) {
  online_testing::ServerFiles files;
  auto server = files.start();
  OnlineFixture f;
  f.use_server(*server);
  f.open(game::screens::main_menu);
  ASSERT_TRUE(f.run_until([&] { return f.engine.dialogs().open(); }));
  EXPECT_EQ(f.engine.dialogs().front_caption(), "Season two starts on Friday!");
  EXPECT_TRUE(f.game.news_shown);
  f.frames(60);
  picture(f, "news");
  f.engine.dialogs().answer({});
  f.open(game::screens::main_menu);
  f.frames(120);
  EXPECT_FALSE(f.engine.dialogs().open());
}

}  // namespace

// The game server as the game meets it: the real program on loopback, over SQLite and,
// where this machine can start one, PostgreSQL.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/core/http.hpp"
#include "process/log.hpp"
#include "server_harness.hpp"
#include "storage/migrations.hpp"

namespace pellomira::server::testing {
namespace {

using nlohmann::json;

// Drives the real server over HTTP and checks its replies, its database rows and the files it
// leaves behind. Tests on the fixture run once per storage backend, each with its own directory,
// database and server process made in SetUp. They send requests through `server` and look at or
// change rows behind its back through `sql`, so the server must have committed what a test reads.
// A test that needs other options calls start() again on the same database; one that reads the
// server's logs ends the process first. The remaining tests run the binary themselves to check its
// options, database files and TLS.
const std::string song_a = "0123456789abcdef0123456789abcdef";

// Reads in binary mode, so the text can be compared byte for byte with what the server sent. A
// file that cannot be opened gives an empty string and no error, so a check that some text is
// absent needs a second check that expected text is present.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parameter is the backend's name, "sqlite" or "postgresql", as test_database() takes it.
class GameServer : public ::testing::TestWithParam<std::string> {
 protected:
  // Database and content folder come before the server, which gets both on its command line.
  void SetUp() override {
    std::string skipped;
    db_url = test_database(GetParam(), dir.path(), skipped);
    // An empty URL means the backend cannot run here. The skip returns from SetUp with `server`
    // still null, and googletest then leaves out the test's body, so the tests can use `server`
    // without checking it.
    if (db_url.empty()) GTEST_SKIP() << skipped;
    content = dir.path() / "content";
    // The folder starts out empty. The tests of the notice and the packs write their files into it
    // while the server is already running.
    std::filesystem::create_directories(content / "game_data");
    start();
  }

  // A server already running stops first: on SQLite a second one would refuse the file.
  // These tests speak the old forms, with the password in the query, which the server
  // takes only when told to; the sessions' tests (honest_play_test.cpp) speak the new ones.
  void start(const std::vector<std::string>& mail = {}, std::vector<std::string> extra = {}) {
    server.reset();
    // `extra` is taken by value so that the flag can be added without touching the caller's list.
    extra.push_back("--accept-password-queries");
    // An empty `mail` selects the outbox directory; the SMTP test passes its own choice. Database
    // and content stay the same over a restart, so players registered before it can still log in
    // after it.
    server = std::make_unique<ServerProcess>(
        db_url, content, mail.empty() ? std::vector<std::string>{"--mail-outbox", outbox().string()} : mail,
        access_log(), extra);
  }
  std::filesystem::path outbox() const { return dir.path() / "outbox"; }
  std::filesystem::path access_log() const { return dir.path() / "access.log"; }

  // Each call opens a connection of its own and binds `params` to the question marks in order.
  // Result columns are text that may be null, even for numbers, which is why counts are compared
  // with "0" and times go through std::stoll.
  std::vector<Row> sql(const std::string& statement, const std::vector<Value>& params = {}) {
    return open_connection(db_url)->query(statement, params).rows;
  }

  // The assertion returns from this helper only: when a registration fails, the failure is
  // reported but the calling test carries on.
  void register_player(const std::string& player, const std::string& pass, const std::string& email) {
    ASSERT_EQ(server->get("/pm/players/register_player.php", registration(player, pass, email)).json["return"], 1);
  }

  // Asks from 127.0.0.1. "return" is 1 with the profile on success and 2 on refusal; an id that
  // has to wait after too many failures also gets 2, so only the "error" text tells the two
  // refusals apart.
  json login(const std::string& player, const std::string& pass) {
    return server->get("/pm/players/login.php", {{"player", player}, {"pass", pass}}).json;
  }

  // The song's world record, as a verified play leaves it (honest_play_test.cpp plays them).
  void hold_record(const std::string& player, const std::string& song, std::int64_t score) {
    // The player's id is looked up by the SELECT, so the player must be registered first: for an
    // unknown name the statement inserts no row and reports nothing.
    sql("INSERT INTO records (song_md5, score, player_id, song, artist, stepmaker, submitted_at) "
        "SELECT ?, ?, id, 'Tune', 'Band', 'Maker', 1 FROM players WHERE player = ?",
        {song, score, player});
  }

  // Declared before `server` because members are destroyed in reverse order: the process ends
  // before the directory it writes to is given up.
  TempDir dir;
  std::string db_url;
  std::filesystem::path content;
  std::unique_ptr<ServerProcess> server;
};

TEST_P(GameServer, RegistrationRefusesTakenIdsAndAddressesAndLoginReturnsTheProfile) {
  register_player("JOHN DOE", "secret words", "john@example.org");
  // Tries another registration and gives only its code: 1 for a new account, 2 for a taken id, 3
  // for a taken address.
  auto again = [&](const std::string& player, const std::string& email) {
    return server->get("/pm/players/register_player.php", registration(player, "xxxxxxxx", email)).json["return"];
  };
  EXPECT_EQ(again("JOHN DOE", "other@example.org"), 2);
  EXPECT_EQ(again("john doe", "other@example.org"), 2) << "user ids are upper case";
  EXPECT_EQ(again("JANE", "JOHN@example.org"), 3) << "addresses compare without case";

  json profile = login("JOHN DOE", "secret words");
  EXPECT_EQ(profile["return"], 1);
  EXPECT_EQ(profile["email"], "john@example.org");
  EXPECT_EQ(profile["country"], 3);
  for (const char* key :
       {"avatar", "ban", "level", "credit", "score", "xp", "xp_max", "sd", "sp", "a", "b", "c", "d", "f", "bs"}) {
    EXPECT_EQ(profile[key], 0) << key;
  }
  // Unlike ids and addresses, passwords compare with case. An unknown player gets the same code as
  // a wrong password.
  EXPECT_EQ(login("JOHN DOE", "Secret words")["return"], 2);
  EXPECT_EQ(login("NOBODY", "secret words")["return"], 2);

  // The profile never shows the password, so the stored form is read from the table. The prefix is
  // that of an encoded Argon2id hash, which proves that the password itself is not what was
  // stored.
  auto stored = sql("SELECT pass_hash FROM players WHERE player = ?", {std::string("JOHN DOE")});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0][0]->starts_with("$argon2id$")) << *stored[0][0];
}

TEST_P(GameServer, AnOldProfileSaveNeedsThePasswordAndTakesOnlyTheAvatar) {
  register_player("ANA", "password1", "ana@example.org");
  EXPECT_EQ(server->get("/pm/players/save_game.php", progress("ANA", "wrong", 999)).json["return"], 0);
  // The save is acknowledged with 1 although the 12345 it carries is dropped: the profile read
  // next still has a score of 0.
  EXPECT_EQ(server->get("/pm/players/save_game.php", progress("ANA", "password1", 12345)).json["return"], 1);
  json profile = login("ANA", "password1");
  // A new profile has avatar 0, as the registration test shows, so the 2 can only come from this
  // save.
  EXPECT_EQ(profile["avatar"], 2);
  for (const char* key : {"level", "credit", "score", "xp", "xp_max", "sd", "sp", "a", "b", "c", "d", "f", "bs", "ban"}) {
    EXPECT_EQ(profile[key], 0) << key << ": progress is the server's to count";
  }
  // The ban is written straight to the table while the server runs, and the very next request must
  // respect it. The password is right this time, so the 403 is due to the ban; a wrong password is
  // answered with "return" 0 instead.
  sql("UPDATE players SET ban = 1 WHERE player = 'ANA'");
  Reply banned = server->get("/pm/players/save_game.php", progress("ANA", "password1", 5));
  EXPECT_EQ(banned.http_status, 403);
  EXPECT_EQ(banned.json["error"], "This account is banned.");
}

// Records come only from plays the server judged (honest_play_test.cpp): the old request
// that claimed a score is refused even for old games.
TEST_P(GameServer, AnUnplayedSongHasARecordOfNobodyAndOldRecordClaimsAreRefused) {
  register_player("ANA", "password1", "ana@example.org");
  // A song without a record is no error: "return" is 1, with score 0 and an empty player name.
  EXPECT_EQ(server->get("/pm/ranking/get_record.php", {{"song_md5", song_a}}).json,
            (json{{"return", 1}, {"score", 0}, {"player", ""}}));
  // Player and password are right, so it is the kind of request that is refused. The row count
  // afterwards shows that the claim left nothing in the table.
  Reply claimed = server->get("/pm/ranking/submit_record.php", submission(song_a, 500, "ANA", "password1"));
  EXPECT_EQ(claimed.http_status, 400);
  EXPECT_EQ(claimed.json["error"], "This version of the game is too old for this server: please update it.");
  EXPECT_EQ(sql("SELECT COUNT(*) FROM records"), (std::vector<Row>{{"0"}}));
}

TEST_P(GameServer, RankingListsTheTenHighestTotalScoresInOrder) {
  // With no players the reply holds SIZE alone, without any numbered keys.
  EXPECT_EQ(server->get("/pm/ranking/get_ranking.php").json, (json{{"SIZE", 0}}));
  // Twelve players; P06 and P05 tie and are listed in the order they registered.
  const std::vector<std::pair<std::string, int>> players = {{"P01", 100}, {"P02", 900}, {"P03", 300},  {"P04", 1200},
                                                            {"P06", 500}, {"P05", 500}, {"P07", 50},   {"P08", 700},
                                                            {"P09", 800}, {"P10", 60},  {"P11", 1100}, {"P12", 10}};
  for (const auto& [player, score] : players) {
    register_player(player, "password", player + "@example.org");
    // Scores are set in the table because a save sent by the game does not change them. Level and
    // avatar get values other than a new profile's zeros, so the ranking must have read them from
    // the row.
    sql("UPDATE players SET score = ?, level = 7, avatar = 2 WHERE player = ?", {std::int64_t{score}, player});
  }
  json ranking = server->get("/pm/ranking/get_ranking.php").json;
  const std::vector<std::pair<std::string, int>> expected = {{"P04", 1200}, {"P11", 1100}, {"P02", 900}, {"P09", 800},
                                                             {"P08", 700},  {"P06", 500},  {"P05", 500}, {"P03", 300},
                                                             {"P01", 100},  {"P10", 60}};
  // Twelve players are ranked and ten listed, so P07 with 50 and P12 with 10 drop out and P10 with
  // 60 comes last.
  ASSERT_EQ(ranking["SIZE"], 10);
  // The keys are numbered from 0: PLAYER0 is P04 with 1200 and PLAYER9 is P10 with 60. The tie at
  // 500 puts P06 at 5 and P05 at 6, the order of registration and not of the names.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::string n = std::to_string(i);
    EXPECT_EQ(ranking["PLAYER" + n], expected[i].first) << i;
    EXPECT_EQ(ranking["SCORE" + n], expected[i].second) << i;
    EXPECT_EQ(ranking["LEVEL" + n], "7") << "the level is text";
    EXPECT_EQ(ranking["AVATAR" + n], 2);
    EXPECT_EQ(ranking["COUNTRY" + n], 3);
  }
}

TEST_P(GameServer, ChangingAccountDataNeedsTheOldPasswordAndKeepsTheRecords) {
  register_player("ANA", "password1", "ana@example.org");
  register_player("BEN", "password2", "ben@example.org");
  hold_record("ANA", song_a, 700);
  // Acts for ANA each time and asks for the password "new password" and country 9. Once a change
  // has succeeded, both ANA and the old password are gone, so the refused cases have to come
  // first.
  auto change = [&](const std::string& nplayer, const std::string& email, const std::string& oldpass) {
    return server
        ->get("/pm/players/update_info.php", {{"player", "ANA"},
                                              {"nplayer", nplayer},
                                              {"country", "9"},
                                              {"email", email},
                                              {"pass", "new password"},
                                              {"oldpass", oldpass}})
        .json["return"];
  };
  // "password2" is a real password, but BEN's: it has to be the one of the account being changed.
  EXPECT_EQ(change("ANA_B", "ana@example.org", "password2"), 0) << "wrong old password";
  EXPECT_EQ(change("BEN", "ana@example.org", "password1"), 2) << "the new id is taken";
  EXPECT_EQ(change("ANA", "ben@example.org", "password1"), 3) << "the address is taken";
  EXPECT_EQ(login("ANA", "password1")["return"], 1) << "refused changes change nothing";

  EXPECT_EQ(change("ANA_B", "ana.b@example.org", "password1"), 1);
  // The old id is gone, and under the new id the old password no longer works. Only the new pair
  // gets in.
  EXPECT_EQ(login("ANA", "password1")["return"], 2);
  EXPECT_EQ(login("ANA_B", "password1")["return"], 2);
  json profile = login("ANA_B", "new password");
  EXPECT_EQ(profile["return"], 1);
  EXPECT_EQ(profile["email"], "ana.b@example.org");
  EXPECT_EQ(profile["country"], 9);
  // The record points to the player's row by id and not by name, so it follows the account and
  // shows the new name.
  EXPECT_EQ(server->get("/pm/ranking/get_record.php", {{"song_md5", song_a}}).json["player"], "ANA_B");
}

TEST_P(GameServer, RecoveryMailsTemporaryPasswordsThatStayValidUntilOneIsUsed) {
  register_player("ANA", "first secret", "ana@example.org");
  auto recover = [&](const std::string& address, const std::string& player) {
    // This request answers under the key "returne", not "return": 1 when a mail went out, 2 when
    // address and player do not belong together, 0 when the request is incomplete or has to wait.
    return server->get("/pm/mail/recovey_password.php", {{"mail_to", address}, {"userid", player}}).json;
  };
  EXPECT_EQ(recover("someone@example.org", "ANA")["returne"], 2) << "not the account's address";
  EXPECT_EQ(recover("ana@example.org", "NOBODY")["returne"], 2);
  EXPECT_EQ(recover("", "ANA")["returne"], 0);
  // The outbox may not exist before the first mail, so a missing directory and an empty one both
  // count as no mail sent.
  EXPECT_FALSE(std::filesystem::exists(outbox()) && !std::filesystem::is_empty(outbox()));

  // The address is typed in another case than the registered one. It still matches, and the mail
  // goes to the stored spelling, as the To line checked below shows.
  EXPECT_EQ(recover("Ana@Example.org", "ANA"), (json{{"returne", 1}}));
  std::vector<std::filesystem::path> mails;
  for (const auto& entry : std::filesystem::directory_iterator(outbox())) mails.push_back(entry.path());
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].extension(), ".eml");
  std::string mail = read_file(mails[0]);
  EXPECT_NE(mail.find("To: <ana@example.org>\r\n"), std::string::npos) << mail;
  EXPECT_EQ(mail.find("first secret"), std::string::npos);
  // The temporary password stands alone on a line indented by four spaces. The match covers the
  // line break and the indent, six characters, so the password starts at line + 6 and runs to the
  // next line break. With the match at 100 and the next break at 118, that is 118 - 100 - 6 = 12
  // characters.
  auto line = mail.find("\r\n    ");
  ASSERT_NE(line, std::string::npos) << mail;
  std::string temporary = mail.substr(line + 6, mail.find("\r\n", line + 6) - line - 6);
  EXPECT_EQ(temporary.size(), 12u) << temporary;

  // Asking for a recovery does not touch the current password, which ends only when a temporary
  // one is used.
  EXPECT_EQ(login("ANA", "first secret")["return"], 1) << "a stranger's request locks nobody out";

  // Within a quarter of an hour nobody gets another mail sent to the account.
  json again = recover("ana@example.org", "ANA");
  EXPECT_EQ(again["returne"], 0);
  EXPECT_NE(again["error"].get<std::string>().find("less than 15 minutes ago"), std::string::npos) << again;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outbox()), std::filesystem::directory_iterator()), 1);
  // Later another mail goes out, and the first temporary password still works.
  sql("UPDATE players SET recovery_mailed_at = recovery_mailed_at - 900");
  // The statement above moved the last mail 900 seconds into the past, exactly the quarter hour,
  // so the test need not wait for it.
  EXPECT_EQ(recover("ana@example.org", "ANA")["returne"], 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outbox()), std::filesystem::directory_iterator()), 2);

  // This is the password of the first mail, used after the second has gone out. Using it makes it
  // the account's password, ends the old one and clears the other pending one, as the next checks
  // show.
  EXPECT_EQ(login("ANA", temporary)["return"], 1);
  EXPECT_EQ(login("ANA", "first secret")["return"], 2) << "the temporary password is now the password";
  EXPECT_EQ(login("ANA", temporary)["return"], 1);
  EXPECT_EQ(sql("SELECT COUNT(*) FROM recovery_passwords"), (std::vector<Row>{{"0"}}))
      << "the second mail's password ended with the recovery";
}

TEST_P(GameServer, RecoveryMailGoesThroughSmtpAndAFailedSendingIsReported) {
  register_player("ANA", "first secret", "ana@example.org");
  auto recover = [&] {
    return server->get("/pm/mail/recovey_password.php", {{"mail_to", "ana@example.org"}, {"userid", "ANA"}})
        .json["returne"];
  };
  // Nobody listens on this SMTP port.
  start({"--smtp", "smtp://127.0.0.1:1"});
  // The failed sending must reach the player as 0, not as a mail that will never come.
  EXPECT_EQ(recover(), 0);
  // Ending the process first makes sure that its report is completely written before the file is
  // read.
  server.reset();
  std::string report = read_file(dir.path() / "server-output.txt");
  EXPECT_NE(report.find("password recovery for ANA: the SMTP server did not take the mail"), std::string::npos)
      << report;
  EXPECT_EQ(sql("SELECT COUNT(*) FROM recovery_passwords"), (std::vector<Row>{{"0"}})) << "no unsent password is kept";

  // The mail that was not sent does not count as the account's mail of the quarter hour.
  FakeSmtp smtp;
  // This restart keeps the database, so ANA and the failed attempt are still known to it. Were
  // that attempt counted, the recovery below would have to wait a quarter of an hour.
  start({"--smtp", "smtp://127.0.0.1:" + std::to_string(smtp.port()), "--mail-from", "game@example.org"});
  EXPECT_EQ(recover(), 1);
  auto mails = smtp.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("From: Pellomira <game@example.org>"), std::string::npos) << mails[0];
  EXPECT_NE(mails[0].find("To: <ana@example.org>"), std::string::npos) << mails[0];
  // Neither the failed nor the successful recovery changed the password, since no temporary one
  // was used.
  EXPECT_EQ(login("ANA", "first secret")["return"], 1);
}

TEST_P(GameServer, BugReportsNameTheirPlayerOnlyWithThePassword) {
  register_player("ANA", "password1", "ana@example.org");
  // Taken in whole seconds, the unit the server stores. Rounding down keeps the later comparison
  // true even when the report arrives within the same second.
  auto before =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Quotes, a percent sign, an ampersand, SQL and characters outside ASCII in one text: it must
  // come back unchanged, which shows that it is encoded in the query and bound as a value in the
  // statement.
  std::string text = "The arrows \"freeze\" at 50% & then; DROP TABLE bugs; -- é 東京";
  // All three reports are accepted. Without the right password only the name is left out, so a
  // report cannot be filed in another player's name.
  const std::vector<std::pair<Pairs, std::string>> cases = {
      {{{"player", "ANA"}, {"bug", text}, {"pass", "password1"}}, "ANA"},
      {{{"player", "ANA"}, {"bug", text}}, ""},
      {{{"player", "ANA"}, {"bug", text}, {"pass", "wrong password"}}, ""},
  };
  for (const auto& [pairs, reporter] : cases) {
    EXPECT_EQ(server->get("/pm/report_bug.php", pairs).json, (json{{"return", 1}}));
    // The highest id is the report just sent, as nothing else writes reports during this test.
    auto rows = sql("SELECT player, bug, reported_at FROM bugs ORDER BY id DESC LIMIT 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], reporter) << pairs.size();
    EXPECT_EQ(rows[0][1], text);
    EXPECT_GE(std::stoll(*rows[0][2]), before);
  }
}

TEST_P(GameServer, PercentEncodedValuesArriveWhole) {
  const std::string player = "ÉLODIE Ø";
  // Each of these signs means something in a query string or its encoding. An ampersand left as it
  // is, for instance, would cut the password after "a".
  const std::string pass = "a&b=c d+e%f?#";
  ASSERT_EQ(server
                ->get("/pm/players/register_player.php", {{"name", "Zoë & Co"},
                                                          {"lastname", "O'Brien"},
                                                          {"player", player},
                                                          {"pass", pass},
                                                          {"email", "zoe+tag@example.org"},
                                                          {"country", "0"},
                                                          {"avatar", "0"}})
                .json["return"],
            1);
  EXPECT_EQ(login(player, pass)["return"], 1);
  const std::string bug = "Rock & Roll über 東京, A + B = C, step/maker?x=1";
  ASSERT_EQ(server->get("/pm/report_bug.php", {{"player", player}, {"bug", bug}, {"pass", pass}}).json["return"], 1);
  // Joining on the player's name checks two things at once: that the report was credited to the
  // account, and that its name matches the registered one in every byte.
  auto rows = sql("SELECT b.bug, p.name, p.lastname, p.email FROM bugs b JOIN players p ON p.player = b.player");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (Row{bug, "Zoë & Co", "O'Brien", "zoe+tag@example.org"}));
}

TEST_P(GameServer, HostileInputIsRefusedWithJsonAndChangesNothing) {
  register_player("ANA", "password1", "ana@example.org");
  hold_record("ANA", song_a, 700);
  // Hides the fixture's login() in this test, where the name stands for the path.
  const std::string login = "/pm/players/login.php";
  const std::string reg = "/pm/players/register_player.php";
  struct Case {
    std::string target;
    // The recovery request answers under "returne", so each case names the key it expects.
    const char* status_key;
    int status;
  };
  // Replaces one value of an otherwise complete request, so that a refusal can only come from that
  // value. In a registration the places are 0 for the name, 1 last name, 2 player, 3 password, 4
  // address, 5 country and 6 avatar.
  auto with = [](Pairs pairs, std::size_t index, const std::string& value) {
    pairs[index].second = value;
    return query_string(pairs);
  };
  Pairs good_registration = registration("NEW", "password", "new@example.org");
  // The cases cover missing, unknown and repeated keys, SQL in values, a zero byte, text that is
  // not valid UTF-8 (%ED%A0%80 is half of a surrogate pair), line breaks that would add a mail
  // header, and numbers that are negative, fractional, in exponent form or too large for 64 bits.
  // Others go past a limit, such as an id of eleven letters or a report of 4001.
  const std::vector<Case> cases = {
      {login + "?player=ANA", "return", 2},
      {login + "?player=ANA&pass=password1&admin=1", "return", 2},
      {login + "?player=ANA&player=BEN&pass=password1", "return", 2},
      {login + query_string({{"player", "A' OR 1=1"}, {"pass", "' OR ''='"}}), "return", 2},
      {login + "?player=AN%00A&pass=password1", "return", 2},
      {reg + with(good_registration, 2, "ABCDEFGHIJK"), "return", 0},
      {reg + with(good_registration, 5, "3x"), "return", 0},
      {reg + with(good_registration, 5, "15"), "return", 0},
      {reg + with(good_registration, 5, ""), "return", 0},
      {reg + with(good_registration, 0, "line\nbreak"), "return", 0},
      {reg + "?name=%FF%FE&lastname=L&player=NEW&pass=password&email=new%40example.org&country=1&avatar=0", "return",
       0},
      {reg + "?name=%ED%A0%80&lastname=L&player=NEW&pass=password&email=new%40example.org&country=1&avatar=0", "return",
       0},
      {reg + with(good_registration, 4, "no-at-sign"), "return", 0},
      {reg + with(good_registration, 4, "a@b\r\nBcc: x@y"), "return", 0},
      {reg + with(good_registration, 3, std::string(300, 'p')), "return", 0},
      {"/pm/players/save_game.php" + with(progress("ANA", "password1", 5), 5, "1e9"), "return", 0},
      {"/pm/players/save_game.php" + with(progress("ANA", "password1", 5), 5, "-5"), "return", 0},
      {"/pm/players/save_game.php" + with(progress("ANA", "password1", 5), 5, "99999999999999999999999"), "return", 0},
      {"/pm/ranking/get_board.php?chart=x%27%3B%20DROP%20TABLE%20plays%3B%20--&judging=normal", "return", 0},
      {"/pm/ranking/get_board.php?chart=" + std::string(64, 'A') + "&judging=normal", "return", 0},
      {"/pm/ranking/get_board.php?chart=" + std::string(64, 'a') + "&judging=easy", "return", 0},
      {"/pm/ranking/get_record.php?song_md5=%27%20OR%201%3D1", "return", 0},
      {"/pm/ranking/get_ranking.php?x=1", "return", 0},
      {"/pm/report_bug.php?player=ANA&bug=", "return", 0},
      {"/pm/report_bug.php?player=ANA&bug=" + engine::url_encode(std::string(4001, 'b')), "return", 0},
      {"/pm/mail/recovey_password.php?mail_to=ana%40example.org", "returne", 0},
      {"/pm/players/save_game.php" + with(progress("ANA", "password1", 5), 5, "12.5"), "return", 0},
  };
  for (const Case& c : cases) {
    Reply reply = server->get_raw(c.target);
    // In these old forms a refusal travels in the JSON status, so the HTTP status stays 200.
    EXPECT_EQ(reply.http_status, 200) << c.target;
    ASSERT_TRUE(reply.json.is_object()) << c.target << " -> " << reply.body;
    EXPECT_EQ(reply.json[c.status_key], c.status) << c.target << " -> " << reply.body;
  }
  // Here the path or the size of the request is at fault, not a value, so the refusal shows in the
  // HTTP status. It must be in the 400s: a 500 would mean that the server failed on the input
  // instead of refusing it.
  for (const std::string& target :
       {std::string("/pm/nothing.php"), std::string("/pm/game_data/PM008.zip"),
        std::string("/pm/game_data/..%2f..%2fserver.db"), std::string("/pm/game_data/PM001.zip%00.txt"),
        "/pm/ranking/get_record.php?song_md5=" + std::string(10000, 'a')}) {
    Reply reply = server->get_raw(target);
    EXPECT_GE(reply.http_status, 400) << target;
    EXPECT_LT(reply.http_status, 500) << target;
    EXPECT_TRUE(reply.json.is_object()) << target << " -> " << reply.body;
  }
  EXPECT_TRUE(server->running());
  // Every refused registration asked for the player NEW, so a single one let through would show up
  // here as a second row.
  EXPECT_EQ(sql("SELECT player FROM players"), (std::vector<Row>{{"ANA"}}));
  EXPECT_EQ(server->get("/pm/ranking/get_record.php", {{"song_md5", song_a}}).json["score"], 700);
  EXPECT_EQ(sql("SELECT COUNT(*) FROM bugs"), (std::vector<Row>{{"0"}}));
}

TEST_P(GameServer, RepeatedFailedLoginsForOneIdAreSlowedDown) {
  register_player("ANA", "password1", "ana@example.org");
  register_player("BEN", "password2", "ben@example.org");
  // Five wrong passwords use up what one id may fail from one address; the sixth attempt has to
  // wait whatever its password is.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(login("ANA", "guess" + std::to_string(i))["return"], 2);
  json refused = login("ANA", "password1");
  EXPECT_EQ(refused["return"], 2) << "even the right password waits";
  EXPECT_NE(refused["error"].get<std::string>().find("try again in"), std::string::npos) << refused;
  // A save carries the password too, so it has to wait like a login and gives no way around the
  // limit.
  EXPECT_EQ(server->get("/pm/players/save_game.php", progress("ANA", "password1", 5)).json["return"], 0);
  EXPECT_EQ(login("BEN", "password2")["return"], 1) << "other players are not slowed";
}

TEST_P(GameServer, ContentFolderServesTheNoticeAndTheSevenPacksOnly) {
  std::ofstream(content / "news_update.ini") << "[connect]\nconnect=1\n[news]\navailable=1\nnewstext=Hello\n";
  // Lies one level above the content folder, exactly where the paths with ".." below would lead if
  // they were followed.
  std::ofstream(dir.path() / "secret.txt") << "not for the players";
  for (int k = 1; k <= 7; ++k) {
    std::string bytes;
    // Because 31 is odd, the pattern runs through all 256 byte values, including zero and line
    // ends, so any treatment of a pack as text would show. Adding k and growing the size with it
    // makes each pack different, so a mixed-up name is noticed as well.
    for (int i = 0; i < 100000 * k; ++i) bytes += static_cast<char>((i * 31 + k) & 0xff);
    std::ofstream(content / "game_data" / ("PM00" + std::to_string(k) + ".zip"), std::ios::binary) << bytes;
  }
  Reply news = server->get_raw("/pm/news_update.ini");
  EXPECT_EQ(news.http_status, 200);
  EXPECT_EQ(news.body, read_file(content / "news_update.ini"));
  for (int k = 1; k <= 7; ++k) {
    std::string name = "PM00" + std::to_string(k) + ".zip";
    Reply pack = server->get_raw("/pm/game_data/" + name);
    EXPECT_EQ(pack.http_status, 200) << name;
    // Compares inside EXPECT_TRUE because EXPECT_EQ would print both packs on failure, up to
    // 700000 bytes each.
    EXPECT_TRUE(pack.body == read_file(content / "game_data" / name)) << name;
  }
  // PM000 lies outside the names 1 to 7. The others climb to secret.txt: from game_data two steps
  // up, from the content folder one, and from below PM001.zip three, the first of which only
  // leaves the file's name.
  for (const char* target : {"/pm/game_data/PM000.zip", "/pm/game_data/%2e%2e/%2e%2e/secret.txt", "/pm/../secret.txt",
                             "/pm/game_data/PM001.zip/../../../secret.txt"}) {
    Reply reply = server->get_raw(target);
    EXPECT_EQ(reply.http_status, 404) << target;
    EXPECT_EQ(reply.body.find("not for the players"), std::string::npos) << target;
  }
}

TEST_P(GameServer, AccessLogHasPathsButNoQueryOrPassword) {
  register_player("ANA", "Hunter2secret", "ana@example.org");
  login("ANA", "Hunter2secret");
  login("ANA", "Wrong9secret");
  server.reset();  // flushes nothing more than each line, but ends the writes
  std::string log = read_file(access_log());
  // Shows that the log was written and read, without which the searches below would pass on an
  // empty text. The refused login is logged with 200 too, since its refusal is in the JSON.
  EXPECT_NE(log.find("\"GET /pm/players/login.php\" 200"), std::string::npos) << log;
  // The question mark stands for any query at all, and the address is looked for both as typed and
  // percent-encoded.
  for (const char* secret : {"Hunter2", "Wrong9", "?", "pass=", "ana@example", "ana%40"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  }
}

TEST_P(GameServer, AcknowledgedWritesSurviveAKillDuringABurst) {
  std::mutex mutex;
  std::vector<std::string> acknowledged;
  std::atomic<bool> stop = false;
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      // Each writer numbers its reports, so "report 2-17" exists once and can be looked up later.
      // The loop goes on while the server is killed, which is the moment under test.
      for (int i = 0; !stop; ++i) {
        const std::string bug = "report " + std::to_string(w) + "-" + std::to_string(i);
        Reply reply = server->get("/pm/report_bug.php", {{"player", "ANA"}, {"bug", bug}});
        // A request cut off by the kill has no JSON object, hence that check first. Only reports
        // answered with 1 are noted: one without an answer may or may not have been stored, and
        // the test claims nothing about it.
        if (reply.json.is_object() && reply.json["return"] == 1) {
          std::lock_guard lock(mutex);
          acknowledged.push_back(bug);
        }
      }
    });
  }
  // Waits for 40 acknowledged reports, so that the kill falls into a burst that is well under way.
  // The lock ends with each round and is not held during the sleep, so the writers can go on
  // noting theirs.
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(mutex);
    if (acknowledged.size() >= 40) break;
  }
  // The kill comes before `stop`, so that the writers are still sending when the process dies.
  server->kill_hard();
  stop = true;
  // The writers use `server` and `acknowledged`, so they must be finished before start() replaces
  // the one and the loop below reads the other without the lock.
  for (auto& writer : writers) writer.join();

  if (GetParam() == "sqlite") {
    EXPECT_EQ(sql("PRAGMA integrity_check"), (std::vector<Row>{{"ok"}}));
  }
  start();
  for (const std::string& bug : acknowledged) {
    // Exactly one row: an acknowledged report may be neither lost nor stored twice.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM bugs WHERE bug = ?", {bug}), (std::vector<Row>{{"1"}})) << bug;
  }
  EXPECT_EQ(server->get("/pm/report_bug.php", {{"player", "ANA"}, {"bug", "after"}}).json["return"], 1)
      << "the restarted server writes again";
}

TEST_P(GameServer, RequestBodiesAreLimitedWhateverTheMethod) {
  const std::string ranking = "/pm/ranking/get_ranking.php";
  struct Case {
    std::string bytes;
    std::string answer;  // the start of the status line
  };
  // The first case announces 600000000 bytes but sends 65536, so the server has to refuse from the
  // header without waiting for the rest. A length beyond 64 bits must count as too large and not
  // wrap round to a small one. A chunked body announces no length and gets 411, two lengths that
  // disagree get 400, and an overlong request line or header gets 431.
  const std::vector<Case> cases = {
      {"GET " + ranking + " HTTP/1.1\r\nHost: x\r\nContent-Length: 600000000\r\n\r\n" + std::string(65536, 'b'),
       "HTTP/1.1 413"},
      {"POST /pm/report_bug.php HTTP/1.1\r\ncontent-length:  70000 \r\n\r\n" + std::string(70000, 'b'), "HTTP/1.1 413"},
      {"DELETE " + ranking + " HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", "HTTP/1.1 413"},
      {"GET " + ranking + " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffff\r\n" + std::string(1000, 'b'),
       "HTTP/1.1 411"},
      {"GET " + ranking + " HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nbbbb", "HTTP/1.1 400"},
      {"GET " + ranking + "?" + std::string(20000, 'q'), "HTTP/1.1 431"},
      {"GET " + ranking + " HTTP/1.1\r\nX-Long: " + std::string(20000, 'h') + "\r\n\r\n", "HTTP/1.1 431"},
  };
  for (const Case& c : cases) {
    // A connection for each case, because the server is expected to close it after refusing.
    RawConnection connection("127.0.0.1", server->port());
    connection.send(c.bytes);
    std::string reply = connection.receive();
    EXPECT_TRUE(reply.starts_with(c.answer)) << c.bytes.substr(0, 80) << " -> " << reply.substr(0, 200);
    EXPECT_NE(reply.find("{\"error\":"), std::string::npos) << reply;
    EXPECT_TRUE(connection.closed()) << "a refused request ends its connection";
  }
  // A body the request was allowed to have is the request's own, not the next request.
  RawConnection connection("127.0.0.1", server->port());
  // The five bytes "hello" are followed directly by a second request. A server that ignored the
  // body would read "helloGET" as the next method. The second request asks to close, so receive()
  // ends with the connection instead of waiting out its quiet time.
  connection.send("GET " + ranking + " HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET " + ranking +
                  " HTTP/1.1\r\nConnection: close\r\n\r\n");
  std::string replies = connection.receive();
  EXPECT_TRUE(replies.starts_with("HTTP/1.1 200")) << replies;
  // Searching from position 1 skips the first status line, so this finds the second reply.
  EXPECT_NE(replies.find("HTTP/1.1 200", 1), std::string::npos) << replies;
  EXPECT_EQ(server->get(ranking).json, (json{{"SIZE", 0}}));
}

TEST_P(GameServer, RangesOnATunePackFitTheFile) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 7) & 0xff);
  std::ofstream(content / "game_data" / "PM003.zip", std::ios::binary) << bytes;
  struct Case {
    std::string range;
    int status;
    std::string content_range;
    std::string body;
  };
  // The offsets of 100000 bytes run from 0 to 99999, so a range starting at 100000 is already
  // outside and gets 416. An end past the file is cut to 99999, and "-10" means the last ten
  // bytes, 99990 to 99999. Both ends count, so 5-9 is five bytes. Two ranges in one request are
  // answered with the whole file and 200.
  const std::vector<Case> cases = {
      {"bytes=99999999999-", 416, "bytes */100000", ""},
      {"bytes=100000-", 416, "bytes */100000", ""},
      {"bytes=-0", 416, "bytes */100000", ""},
      {"bytes=0-99999999", 206, "bytes 0-99999/100000", bytes},
      {"bytes=99990-", 206, "bytes 99990-99999/100000", bytes.substr(99990)},
      {"bytes=-10", 206, "bytes 99990-99999/100000", bytes.substr(99990)},
      {"bytes=-200000", 206, "bytes 0-99999/100000", bytes},
      {"bytes=5-9", 206, "bytes 5-9/100000", bytes.substr(5, 5)},
      {"bytes=0-1,5-6", 200, "", bytes},
  };
  for (const Case& c : cases) {
    Reply reply = server->get_raw("/pm/game_data/PM003.zip", {{"Range", c.range}});
    EXPECT_EQ(reply.http_status, c.status) << c.range;
    // A reply without the header counts as an empty string, which is what the case with the whole
    // file expects.
    auto found = reply.headers.find("Content-Range");
    EXPECT_EQ(found == reply.headers.end() ? "" : found->second, c.content_range) << c.range;
    EXPECT_TRUE(reply.body == c.body) << c.range << ": " << reply.body.size() << " bytes";
  }
  // The JSON answers are sent whole.
  Reply ranking = server->get_raw("/pm/ranking/get_ranking.php", {{"Range", "bytes=5000-"}});
  EXPECT_EQ(ranking.http_status, 200);
  EXPECT_EQ(ranking.json, (json{{"SIZE", 0}}));
  EXPECT_TRUE(server->running());
}

TEST_P(GameServer, FailedLoginsSlowTheirAddressButNotTheOwnerElsewhere) {
  register_player("ANA", "password1", "ana@example.org");
  register_player("BEN", "password2", "ben@example.org");
  auto login_from = [&](const std::string& source, const std::string& player, const std::string& pass) {
    return server->get_raw("/pm/players/login.php" + query_string({{"player", player}, {"pass", pass}}), {}, source)
        .json;
  };
  // A stranger guesses ANA's password.
  for (int i = 0; i < 6; ++i) login_from("127.0.0.2", "ANA", "guess" + std::to_string(i));
  json refused = login_from("127.0.0.2", "ANA", "password1");
  EXPECT_EQ(refused["return"], 2);
  EXPECT_NE(refused["error"].get<std::string>().find("try again in"), std::string::npos) << refused;
  EXPECT_EQ(login_from("127.0.0.1", "ANA", "password1")["return"], 1) << "the owner elsewhere is not locked out";

  // Another sprays made-up ids: past 20 failures that address waits, whatever it asks.
  for (int i = 0; i < 20; ++i) login_from("127.0.0.3", "X" + std::to_string(i), "guess");
  refused = login_from("127.0.0.3", "BEN", "password2");
  EXPECT_EQ(refused["return"], 2);
  EXPECT_NE(refused["error"].get<std::string>().find("try again in"), std::string::npos) << refused;
  EXPECT_EQ(login_from("127.0.0.1", "BEN", "password2")["return"], 1);
  // The same request would be valid from elsewhere: player and address belong together, and no
  // mail has gone to BEN yet. Only the address it comes from holds it back.
  auto recovery = server->get_raw(
      "/pm/mail/recovey_password.php" + query_string({{"mail_to", "ben@example.org"}, {"userid", "BEN"}}), {},
      "127.0.0.3");
  EXPECT_EQ(recovery.json["returne"], 0) << "recoveries from that address wait too: " << recovery.body;
}

TEST_P(GameServer, SimultaneousGuessesGetNoMoreChecksThanTheThrottlesAllow) {
  register_player("ANA", "password1", "ana@example.org");
  auto login_from = [&](const std::string& source, const std::string& pass) {
    return server->get_raw("/pm/players/login.php" + query_string({{"player", "ANA"}, {"pass", pass}}), {}, source);
  };
  ASSERT_EQ(login_from("127.0.0.1", "password1").json["return"], 1) << "the owner's own address";

  // 250 guesses at once from one address: five are checked, the rest refused unchecked.
  auto burst = all_at_once(250, [&](int i) { return login_from("127.0.0.2", "guess " + std::to_string(i)); });
  // A check counted only after its hashing had finished would let many simultaneous guesses
  // through, so the limit has to hold while they are still under way. The sum shows that each of
  // the 250 got one of the two expected answers.
  EXPECT_LE(count_errors(burst, "wrong player or password"), 5);
  EXPECT_EQ(count_errors(burst, "wrong player or password") + count_errors(burst, "try again in"), 250);

  // Five guesses from each of 40 addresses: the account's limit over every address holds.
  auto spread = all_at_once(
      200, [&](int i) { return login_from("127.0.1." + std::to_string(1 + i / 5), "guess " + std::to_string(i)); });
  EXPECT_LE(count_errors(spread, "wrong player or password"), 25);
  // The account's limit is used up by now, yet the address that logged in before the guessing is
  // still let in.
  EXPECT_EQ(login_from("127.0.0.1", "password1").json["return"], 1) << "the owner's known address does not";
}

// A school or a party behind one address: many right passwords at once are no guessing.
TEST_P(GameServer, ManyPlayersLoggingInAtOnceFromOneAddressAllGetIn) {
  // Fifteen registrations from each of two addresses stay below the 20 an hour that one address
  // may make. The logins then come from a third address, which has no successful login to its
  // credit.
  for (int i = 0; i < 30; ++i) {
    std::string id = "P" + std::to_string(i);
    ASSERT_EQ(server
                  ->get_raw("/pm/players/register_player.php" +
                                query_string(registration(id, "password" + id, id + "@example.org")),
                            {}, i < 15 ? "127.0.0.2" : "127.0.0.3")
                  .json["return"],
              1);
  }
  auto logins = all_at_once(30, [&](int i) {
    std::string id = "P" + std::to_string(i);
    return server->get_raw("/pm/players/login.php" + query_string({{"player", id}, {"pass", "password" + id}}), {},
                           "127.0.0.9");
  });
  // A small or busy machine may turn some away for its capacity: the hashing queue's 503, or
  // the answer to wait for the checks under way. No throttle may refuse them as guesses.
  int logged_in = 0;
  for (const Reply& reply : logins) {
    if (reply.http_status == 503 || reply.body.find("too many password checks at once") != std::string::npos)
      continue;
    EXPECT_EQ(reply.json["return"], 1) << reply.body;
    ++logged_in;
  }
  // Without this the test would also pass if every login had been turned away for lack of
  // capacity.
  EXPECT_GT(logged_in, 0);
}

// Registrations hash the password, the slow part: everything else is checked before, and
// each address makes at most 20 accounts an hour; recoveries send mail, 10 an hour.
TEST_P(GameServer, RegistrationsAndRecoveriesHaveAQuotaPerAddress) {
  auto register_from = [&](const std::string& source, const std::string& player) {
    return server->get_raw(
        "/pm/players/register_player.php" + query_string(registration(player, "password1", player + "@example.org")),
        {}, source);
  };
  // Stops at the first failure, since the checks below need the quota to be used up exactly.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(register_from("127.0.0.2", "P" + std::to_string(i)).json["return"], 1) << i;
  // Whether the id is free is looked at before the quota, so the answer is 2 and not the 0 of a
  // spent quota.
  EXPECT_EQ(register_from("127.0.0.2", "P0").json["return"], 2) << "a taken id is still told";
  json refused = register_from("127.0.0.2", "P20").json;
  EXPECT_EQ(refused["return"], 0);
  EXPECT_NE(refused["error"].get<std::string>().find("too many new accounts"), std::string::npos) << refused;
  EXPECT_EQ(register_from("127.0.0.3", "P20").json["return"], 1) << "other addresses are not held up";

  auto recover_from = [&](const std::string& source, const std::string& player) {
    return server
        ->get_raw(
            "/pm/mail/recovey_password.php" + query_string({{"mail_to", player + "@example.org"}, {"userid", player}}),
            {}, source)
        .json;
  };
  // A different account each time, because one account gets only one mail in a quarter of an hour
  // and would run into that limit first.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(recover_from("127.0.0.4", "P" + std::to_string(i))["returne"], 1) << i;
  refused = recover_from("127.0.0.4", "P10");
  EXPECT_EQ(refused["returne"], 0);
  EXPECT_NE(refused["error"].get<std::string>().find("too many recoveries"), std::string::npos) << refused;
  // P10 gets its mail from another address: the refused request did not count as a mail sent to
  // the account.
  EXPECT_EQ(recover_from("127.0.0.5", "P10")["returne"], 1);
}

// 200 registrations at once from 40 addresses (within their quotas): the hashing queue
// turns away what it cannot hold, and the other players' requests are answered meanwhile.
TEST_P(GameServer, AFloodOfRegistrationsLeavesOtherPlayersServed) {
  register_player("ANA", "password1", "ana@example.org");
  // Tells the other thread when the flood is over; atomic because both threads use it.
  std::atomic<bool> flooding = true;
  std::vector<double> waits;
  // Plays the part of an ordinary player: one cheap request after another, in turn the ranking and
  // a record, with the time of each noted. Only this thread touches `waits` until it has been
  // joined.
  std::thread player([&] {
    for (int i = 0; flooding && i < 2000; ++i) {
      auto start = std::chrono::steady_clock::now();
      Reply reply = i % 2 ? server->get("/pm/ranking/get_ranking.php")
                          : server->get("/pm/ranking/get_record.php", {{"song_md5", song_a}});
      waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      ASSERT_EQ(reply.http_status, 200) << reply.body;
    }
  });
  auto flood = all_at_once(200, [&](int i) {
    std::string id = "F" + std::to_string(i);
    return server->get_raw(
        "/pm/players/register_player.php" + query_string(registration(id, "password1", id + "@example.org")), {},
        "127.0.3." + std::to_string(1 + i / 5));
  });
  flooding = false;
  player.join();

  int made = 0, busy = 0;
  for (const Reply& reply : flood) {
    if (reply.http_status == 200 && reply.json["return"] == 1) ++made;
    if (reply.http_status == 503) {
      ++busy;
      EXPECT_EQ(reply.headers.count("Retry-After"), 1u);
      EXPECT_NE(reply.json.value("error", "").find("busy"), std::string::npos) << reply.body;
    }
  }
  // Each registration either made an account or was told that the server is busy; nothing failed
  // in another way or went unanswered.
  EXPECT_EQ(made + busy, 200);
  EXPECT_GT(busy, 0) << "the queue is bounded";
  // The one extra is ANA. A registration turned away must not leave a row behind.
  EXPECT_EQ(sql("SELECT COUNT(*) FROM players")[0][0], std::to_string(made + 1));
  ASSERT_FALSE(waits.empty());
  // A generous bound for a shared test machine, far below the waits of a server whose
  // hashing holds every worker; bench/server/flood_bench.sh measures the real figures.
  EXPECT_LT(*std::max_element(waits.begin(), waits.end()), 3.0);
}

TEST_P(GameServer, BehindTrustedProxiesTheForwardedClientCounts) {
  // The second proxy is given as an IPv4 address mapped into IPv6, and must still be recognised
  // when it connects as 127.0.0.6.
  start({}, {"--trusted-proxy", "127.0.0.5", "--trusted-proxy", "::ffff:127.0.0.6"});
  register_player("BEN", "password2", "ben@example.org");
  // Hides the fixture's login(): `peer` is the address the connection comes from, and `forwarded`
  // is what the header claims.
  auto login = [&](const std::string& peer, const std::string& forwarded, const std::string& player,
                   const std::string& pass) {
    httplib::Headers headers;
    if (!forwarded.empty()) headers.emplace("X-Forwarded-For", forwarded);
    return server->get_raw("/pm/players/login.php" + query_string({{"player", player}, {"pass", pass}}), headers, peer)
        .json;
  };
  // Many players behind the proxies fail once each: nobody else is slowed down.
  for (int i = 0; i < 25; ++i) {
    login(i % 2 ? "127.0.0.5" : "127.0.0.6", "127.0.1." + std::to_string(i), "X" + std::to_string(i), "guess");
  }
  EXPECT_EQ(login("127.0.0.5", "127.0.2.1", "BEN", "password2")["return"], 1);
  EXPECT_EQ(login("127.0.0.6", "127.0.0.9, 127.0.2.2, 127.0.0.5", "BEN", "password2")["return"], 1)
      << "a chain of proxies is read from its end";
  // One client behind a proxy that sprays ids waits like any address.
  for (int i = 0; i < 21; ++i) login("127.0.0.5", "127.0.3.1", "Y" + std::to_string(i), "guess");
  EXPECT_NE(login("127.0.0.5", "127.0.3.1", "BEN", "password2")["error"].get<std::string>().find("try again in"),
            std::string::npos);

  // From any other peer the header is ignored: a new value each time does not help.
  for (int i = 0; i < 21; ++i) login("127.0.0.7", "127.0.4." + std::to_string(i), "Z" + std::to_string(i), "guess");
  json refused = login("127.0.0.7", "127.0.5.1", "BEN", "password2");
  EXPECT_NE(refused["error"].get<std::string>().find("try again in"), std::string::npos) << refused;

  server.reset();
  std::string log = read_file(access_log());
  EXPECT_NE(log.find("127.0.2.1"), std::string::npos) << "the access log names the forwarded client\n" << log;
  EXPECT_EQ(log.find("127.0.4."), std::string::npos) << "and never a header from an untrusted peer\n" << log;

  // A proxy has to be given by address, since a name is not accepted. Exit code 2 marks a usage
  // error.
  auto [code, output] = run_server_to_end(
      {"--listen", "127.0.0.1:8710", "--db", db_url, "--content", content.string(), "--trusted-proxy", "proxy.lan"});
  EXPECT_EQ(code, 2);
  EXPECT_NE(output.find("--trusted-proxy needs an IP address"), std::string::npos) << output;
}

TEST_P(GameServer, NewIdsAndPasswordsFollowTheAccountRules) {
  int made = 0;
  auto register_as = [&](const std::string& player, const std::string& pass) {
    // The counter gives each registration an address of its own, so a refusal can only be about
    // the id or the password. LONGER gets a fixed address because change() below sends the same
    // one.
    std::string email = player == "LONGER" ? "longer@example.org" : "p" + std::to_string(++made) + "@example.org";
    return server->get("/pm/players/register_player.php", registration(player, pass, email)).json;
  };
  // The refused ids could pass for another id: a zero-width space, a mark that reverses the
  // direction of the text, a Cyrillic A, a Greek Rho that looks like a P, a no-break space, spaces
  // at the ends or doubled, and an accent as a separate combining mark. Accented letters, digits
  // and a few signs are allowed.
  const std::vector<std::pair<std::string, bool>> ids = {
      {"ÉLODIE Ø", true},    {"DJ_X-1.", true}, {"ANA\u200B", false}, {"\u202EANA", false},
      {"\u0410NA", false},   {"ANA ", false},   {" ANA", false},      {"   ", false},
      {"ANA\u00A0B", false}, {"ANA  B", false}, {"E\u0301LO", false}, {"\u03A1ETER", false},
  };
  for (const auto& [id, accepted] : ids) {
    json reply = register_as(id, "password1");
    EXPECT_EQ(reply["return"], accepted ? 1 : 0) << printable(id) << " " << reply;
    if (!accepted) {
      EXPECT_NE(reply.value("error", "").find("may hold only"), std::string::npos) << reply;
    }
  }
  // Seven characters, one too few; "eight888" below has exactly the eight that are needed.
  json short_password = register_as("SHORT", "seven77");
  EXPECT_EQ(short_password["return"], 0);
  EXPECT_NE(short_password.value("error", "").find("at least 8 characters"), std::string::npos) << short_password;
  EXPECT_EQ(register_as("LONGER", "eight888")["return"], 1);

  auto change = [&](const std::string& player, const std::string& nplayer, const std::string& pass) {
    return server
        ->get("/pm/players/update_info.php", {{"player", player},
                                              {"nplayer", nplayer},
                                              {"country", "1"},
                                              {"email", "longer@example.org"},
                                              {"pass", pass},
                                              {"oldpass", "eight888"}})
        .json;
  };
  EXPECT_EQ(change("LONGER", "LONGER", "seven77")["return"], 0);
  EXPECT_EQ(change("LONGER", "LONG\u200BER", "eight888")["return"], 0);
  EXPECT_EQ(login("LONGER", "eight888")["return"], 1) << "refused changes change nothing";
  // An id made before these rules may stay as it is.
  sql("UPDATE players SET player = ? WHERE player = 'LONGER'", {std::string("\u0410NA")});
  // The id breaks today's rules but stays the same in this request, so it is accepted. It had to
  // be put into the table directly, because registering it is refused above.
  EXPECT_EQ(change("\u0410NA", "\u0410NA", "eight888")["return"], 1);
  EXPECT_EQ(sql("SELECT email FROM players WHERE player = ?", {std::string("\u0410NA")})[0][0], "longer@example.org");
}

// The processor time a process has used so far (user and system), in seconds.
double processor_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the program's name, which is in brackets, start with the third.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long user = 0, system = 0;
  // Counting starts at 3, the first field after the name. Fields 14 and 15 are the user and system
  // time.
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) user = std::stoll(field);
    if (k == 15) system = std::stoll(field);
  }
  // Both times are in clock ticks. At 100 ticks a second, 25 user and 5 system ticks give 0.3
  // seconds.
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

TEST_P(GameServer, AWrongPasswordTakesAsLongWithARecoveryPending) {
  register_player("ANA", "password1", "ana@example.org");
  register_player("BEN", "password2", "ben@example.org");
  ASSERT_EQ(
      server->get("/pm/mail/recovey_password.php", {{"mail_to", "ana@example.org"}, {"userid", "ANA"}}).json["returne"],
      1);
  // What the server's processor spends on eight wrong passwords of each, taken in turns:
  // unlike the time a reply takes, this does not grow when the machine is busy. Each try
  // comes from an address of its own, which no throttle slows.
  double pending = 0, none = 0;
  for (int i = 0; i < 8; ++i) {
    // Pairs each player with the total that is to grow. ANA has a recovery pending and BEN has
    // none. Taking turns spreads any drift of the machine over both.
    for (auto [player, spent] : {std::pair{"ANA", &pending}, std::pair{"BEN", &none}}) {
      const double before = processor_seconds(server->pid());
      json reply =
          server
              ->get_raw("/pm/players/login.php" + query_string({{"player", player}, {"pass", "wrong password"}}), {},
                        "127.0.6." + std::to_string(1 + i))
              .json;
      *spent += processor_seconds(server->pid()) - before;
      // Makes sure that the password really was checked. A reply that says to wait would have cost
      // no hashing and would spoil the comparison.
      ASSERT_EQ(reply["error"], "wrong player or password");
    }
  }
  // Guards the division and shows that the clock, which counts in coarse ticks, registered any
  // work at all.
  ASSERT_GT(none, 0.0);
  // If the pending temporary password cost one more hash, ANA's total would come close to twice
  // BEN's. The bound of 1.5 lies between that and equal work.
  EXPECT_LT(pending / none, 1.5) << pending << " s of processor with a recovery pending, " << none << " s without";
}

TEST_P(GameServer, IdleAndSlowConnectionsLockNobodyOut) {
  // More held connections than there are workers: half idle, half a request that never ends.
  std::vector<std::unique_ptr<RawConnection>> held;
  // Each of the two addresses holds 150 connections, below the 256 allowed, so none is closed for
  // the limit tested further down. The even ones send a header but never the empty line that would
  // end it.
  for (int i = 0; i < 300; ++i) {
    held.push_back(std::make_unique<RawConnection>(i % 2 ? "127.0.0.2" : "127.0.0.3", server->port()));
    ASSERT_TRUE(held.back()->connected()) << i;
    if (i % 2 == 0) held.back()->send("GET /pm/ranking/get_ranking.php HTTP/1.1\r\nX-Slow: 1\r\n");
  }
  auto start = std::chrono::steady_clock::now();
  Reply reply = server->get_raw("/pm/ranking/get_ranking.php");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply.json, (json{{"SIZE", 0}}));
  EXPECT_LT(took, std::chrono::seconds(2)) << "a normal request waited behind the held connections";

  // One address holds at most 256 connections; the next is closed at once.
  std::vector<std::unique_ptr<RawConnection>> one_address;
  for (int i = 0; i < 256; ++i) one_address.push_back(std::make_unique<RawConnection>("127.0.0.4", server->port()));
  // The system may complete this connection before the server looks at it, so connecting proves
  // nothing. What counts is that receive() then sees the server close it.
  RawConnection extra("127.0.0.4", server->port());
  extra.receive(std::chrono::milliseconds(2000));
  EXPECT_TRUE(extra.closed()) << "the 257th connection of one address";
  // Destroying the object closes its socket and frees one of the 256 places. The short sleep that
  // follows gives the server time to notice.
  one_address.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RawConnection again("127.0.0.4", server->port());
  again.send("GET /pm/ranking/get_ranking.php HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(again.receive().starts_with("HTTP/1.1 200")) << "a closed connection frees its place";
  EXPECT_EQ(server->get("/pm/ranking/get_ranking.php").json, (json{{"SIZE", 0}}));
}

// The parameter is also the end of each test's name, so a value may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, GameServer, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(ServerCommandLine, RefusesBadStartsWithAMessage) {
  TempDir dir;
  std::string content = dir.path().string();
  std::string db = "sqlite:" + (dir.path() / "db").string();
  // Each case pairs the arguments with a part of the message that has to explain the refusal.
  // Apart from the point under test the options are complete, so no other complaint comes first.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--db", db, "--content", content}, "--listen HOST:PORT is required"},
      {{"--listen", "127.0.0.1", "--db", db, "--content", content}, "--listen needs HOST:PORT"},
      {{"--listen", "127.0.0.1:99999", "--db", db, "--content", content}, "port from 1 to 65535"},
      {{"--listen", "127.0.0.1:8710", "--db", "mysql://x", "--content", content}, "use sqlite:PATH or postgresql://"},
      {{"--listen", "127.0.0.1:8710", "--db", db, "--content", content, "--smtp", "smtp://h", "--mail-outbox", "o"},
       "either --mail-outbox or --smtp"},
      {{"--listen", "127.0.0.1:8710", "--db", db, "--content", content, "--frobnicate", "1"}, "unknown option"},
      {{"--listen", "127.0.0.1:8710", "--db", "sqlite:" + content + "/missing/folder/db", "--content", content},
       "cannot open SQLite database"},
  };
  for (const auto& [args, message] : cases) {
    auto [code, output] = run_server_to_end(args);
    EXPECT_NE(code, 0) << output;
    EXPECT_NE(output.find(message), std::string::npos) << output;
  }
}

// A settings file gives the options the command line would; the command line wins.
TEST(ServerCommandLine, ReadsASettingsFileThatTheCommandLineOverrides) {
  TempDir dir;
  const std::string content = dir.path().string();
  // Writes a settings file and gives its path. The stream is a temporary, so the file is closed
  // before the server is started with it.
  const auto settings = [&](const std::string& name, const std::string& text) {
    const std::string path = (dir.path() / name).string();
    std::ofstream(path) << text;
    return path;
  };
  // Holds a comment, an empty line and varying spaces around names and values. All of it has to be
  // read without complaint, or the refusals that use this file would give another message than the
  // one about the port.
  const std::string good = settings("good.conf", "# the usual\n\nlisten = 127.0.0.1:8710\ndb = sqlite:" + content +
                                                     "/db\n  content=" + content + "  \n");
  // The folder "no" does not exist, so SQLite cannot create the file. The settings themselves are
  // valid, which is why the code is 1 and not 2.
  const std::string lost_db =
      settings("lost.conf", "listen = 127.0.0.1:8710\ncontent = " + content + "\ndb = sqlite:" + content + "/no/db\n");
  struct Refusal {
    std::vector<std::string> args;
    int code;  // 2 for a usage error, 1 for a start that failed
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {{"--config", content + "/missing.conf"}, 2, "--config " + content + "/missing.conf: cannot be read"},
      {{"--config", settings("bare.conf", "# listen\nlisten 127.0.0.1:8710\n")}, 2, "bare.conf line 2: expected"},
      {{"--config", settings("odd.conf", "frobnicate = 1\n")}, 2, "odd.conf line 1: unknown option --frobnicate"},
      {{"--config", settings("port.conf", "listen = 127.0.0.1:0\n")}, 2, "port.conf line 1: --listen needs a port"},
      {{"--config", lost_db}, 1, "cannot open SQLite database"},
      {{"--config", good, "--listen", "127.0.0.1:99999"}, 2, "port from 1 to 65535"},
      {{"--listen", "127.0.0.1:99999", "--config", good}, 2, "port from 1 to 65535"},
  };
  for (const auto& refusal : refusals) {
    auto [code, output] = run_server_to_end(refusal.args);
    EXPECT_EQ(code, refusal.code) << output;
    EXPECT_NE(output.find(refusal.message), std::string::npos) << output;
  }
  // The file's database cannot be opened, the command line's can: the server starts.
  ServerProcess server("sqlite:" + content + "/db", content, {"--mail-outbox", content + "/outbox"},
                       dir.path() / "access.log", {"--config", lost_db});
  EXPECT_EQ(server.get("/pm/ranking/get_ranking.php").json, (json{{"SIZE", 0}}));
}

TEST(ServerCommandLine, RefusesADatabaseFromANewerServer) {
  TempDir dir;
  std::string db = "sqlite:" + (dir.path() / "db").string();
  {
    // The block closes this connection before the server opens the same file.
    auto connection = open_connection(db);
    migrate(*connection);
    // Entered as already applied, the version after the newest known one makes the database look
    // as if a later server had upgraded it.
    connection->query("INSERT INTO schema_migrations (version, applied_at) VALUES (?, 0)",
                      {std::int64_t{latest_schema_version() + 1}});
  }
  auto [code, output] = run_server_to_end({"--listen", "127.0.0.1:8710", "--db", db, "--content", dir.path().string()});
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("newer than this server knows"), std::string::npos) << output;
}

// Run as a user that may read the database file but not write it (root may write any
// file, so root runs the server as nobody).
TEST(ServerCommandLine, RefusesADatabaseItMayNotWrite) {
  TempDir dir;
  auto file = dir.path() / "db";
  // The tables are made in advance, so the server finds nothing to upgrade. It has to notice by
  // itself that it cannot write.
  migrate(*open_connection("sqlite:" + file.string()));
  std::vector<std::string> as_reader;
  if (::geteuid() == 0) {
    as_reader = {"/usr/sbin/runuser", "-u", "nobody", "--"};
    // The directory is open to everyone, so that nobody can reach the file and create others
    // beside it. That leaves the file's own permissions, read-only for all but root, as the only
    // obstacle.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  } else {
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  }
  auto [code, output] = run_server_to_end({"--listen", "127.0.0.1:8710", "--db", "sqlite:" + file.string(), "--content",
                                           dir.path().string(), "--mail-outbox", (dir.path() / "outbox").string()},
                                          as_reader);
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("the database does not take writes"), std::string::npos) << output;
  // The refusal must come before the server takes connections, not with the first write of a
  // player.
  EXPECT_EQ(output.find("listening"), std::string::npos) << output;
}

TEST(ServerDatabase, TheSqliteFileIsTheOperatorsAlone) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "content");
  ServerProcess server("sqlite:" + (dir.path() / "server.db").string(), dir.path() / "content",
                       {"--mail-outbox", (dir.path() / "outbox").string()}, dir.path() / "access.log");
  // A registration writes to the database, so the -wal file exists when it is looked at. The
  // server has to keep running until then, because SQLite removes that file when the last
  // connection closes.
  ASSERT_EQ(server.post_form("/pm/players/register_player.php", registration("ANA", "password1", "ana@example.org"))
                .json["return"],
            1);
  for (const char* name : {"server.db", "server.db-wal"}) {
    struct stat status {};
    ASSERT_EQ(::stat((dir.path() / name).c_str(), &status), 0) << name;
    // The mask keeps the nine permission bits: 0600 is read and write for the owner and nothing
    // for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u) << name;
  }
}

TEST(ServerTls, ServesHttpsWithTheGivenCertificateOnly) {
  TempDir dir;
  auto cert = dir.path() / "cert.pem";
  auto key = dir.path() / "key.pem";
  auto other_key = dir.path() / "other.pem";
  std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
      "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1 && openssl genpkey -algorithm RSA -out '" +
      other_key.string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "the openssl command (scripts/bootstrap installs it) failed";
  std::filesystem::create_directories(dir.path() / "content");
  std::string db = "sqlite:" + (dir.path() / "db").string();
  {
    // The block ends this server before the runs below use the same database. Passing the
    // certificate last makes the harness send its requests over https.
    ServerProcess server(db, dir.path() / "content", {"--mail-outbox", (dir.path() / "outbox").string()},
                         dir.path() / "access.log", {"--tls-cert", cert.string(), "--tls-key", key.string()}, cert);
    EXPECT_EQ(server.post_form("/pm/players/register_player.php", registration("ANA", "password1", "ana@example.org"))
                  .json["return"],
              1);
    EXPECT_EQ(server.post_form("/pm/players/login.php", {{"player", "ANA"}, {"pass", "password1"}}).json["return"], 1);

    // Speaks plain HTTP to the TLS port, with a login that would succeed. The connection has to
    // end without a reply that accepts it.
    RawConnection plain("127.0.0.1", server.port());
    plain.send("GET /pm/players/login.php?player=ANA&pass=password1 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(plain.receive().find("HTTP/1.1 200"), std::string::npos) << "plain HTTP is not answered";
    EXPECT_TRUE(plain.closed());
    EXPECT_EQ(server.get("/pm/ranking/get_ranking.php").json["SIZE"], 1) << "the server goes on after it";
  }
  std::string content = (dir.path() / "content").string();
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--tls-cert", cert.string()}, "TLS needs both --tls-cert FILE and --tls-key FILE"},
      {{"--tls-cert", cert.string(), "--tls-key", other_key.string()}, "is not the private key of --tls-cert"},
      {{"--tls-cert", (dir.path() / "missing.pem").string(), "--tls-key", key.string()}, "--tls-cert"},
  };
  for (const auto& [tls, message] : cases) {
    std::vector<std::string> args = {"--listen", "127.0.0.1:8710", "--db", db, "--content", content};
    // The TLS options are added to an otherwise valid command line, so they alone can be the
    // reason for the refusal.
    args.insert(args.end(), tls.begin(), tls.end());
    auto [code, output] = run_server_to_end(args);
    EXPECT_NE(code, 0) << output;
    EXPECT_NE(output.find(message), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace pellomira::server::testing

// Honest online play against the real server: sessions instead of passwords, plays judged
// again from their replays, boards per chart, banned players left out, old forms refused.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "accounts/passwords.hpp"
#include "chart/chart_identity.hpp"
#include "chart/song_header.hpp"
#include "chart/text_conventions.hpp"
#include "engine/core/files.hpp"
#include "engine/core/md5.hpp"
#include "play_fixture.hpp"
#include "server_harness.hpp"
#include "storage/migrations.hpp"

namespace pellomira::server::testing {
namespace {

using nlohmann::json;

// The content folder that start() hands to the server. The play of Hexa Sunrise is submitted
// without a song file and must still be accepted, so this folder has to hold that song, while the
// test reads its own copy of the chart from PELLOMIRA_CONTENT_DIR.
const std::filesystem::path built_content = PELLOMIRA_CONTENT_OUT;
// Compared whole with the server's answer, so a change of the wording there has to be made here
// too.
const std::string too_old = "This version of the game is too old for this server: please update it.";

// A file that cannot be read gives an empty text instead of a failure. A caller that looks for the
// absence of something must therefore also check that there was something to read.
std::string read_text(const std::filesystem::path& path) { return engine::read_file(path.string()).value_or(""); }

// The default play_id is drawn anew at each call, so two calls with the same replay make two
// plays. To repeat a play, send the same json object twice. No song file is included: a test adds
// "song_file" itself where the server needs it.
json submission(const std::string& replay, const std::string& play_id = random_play_id()) {
  return json{{"play_id", play_id}, {"replay", replay}};
}

// Runs each test once for each database backend named in the parameter. A test calls start()
// itself, after any preparation of the database, and then works from two sides: over HTTP through
// `server`, and straight on the tables through sql() and one().
class HonestPlay : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // sodium_init() answers 0 the first time and 1 when the library is already set up, which is
    // the case from the second test of a process on; only a negative value is a failure.
    if (sodium_init() < 0) GTEST_FAIL() << "libsodium failed to initialise";
    std::string skipped;
    db_url = test_database(GetParam(), dir.path(), skipped);
    // An empty URL means that this backend cannot be used here, and `skipped` says why. The test
    // body does not run then, but TearDown() still does.
    if (db_url.empty()) GTEST_SKIP() << skipped;
  }

  void TearDown() override {
    // The output has to be read here, while the fixture and its temporary folder still exist.
    if (HasFailure()) std::cerr << "server output:\n" << server_output();
  }

  void start() {
    server = std::make_unique<ServerProcess>(db_url, built_content,
                                             std::vector<std::string>{"--mail-outbox", (dir.path() / "outbox").string()},
                                             access_log());
  }
  std::filesystem::path access_log() const { return dir.path() / "access.log"; }
  std::string server_output() const { return read_text(dir.path() / "server-output.txt"); }

  // Opens a connection of its own for each statement, so nothing stays open between two checks
  // while the server works on the same database. Values come back as text, which is why numbers
  // are compared with strings such as "0".
  std::vector<Row> sql(const std::string& statement, const std::vector<Value>& params = {}) {
    return open_connection(db_url)->query(statement, params).rows;
  }
  // For statements that give one value. A NULL becomes "", while a result without rows makes at()
  // throw, which fails the test.
  std::string one(const std::string& statement, const std::vector<Value>& params = {}) {
    return sql(statement, params).at(0).at(0).value_or("");
  }

  // Registers the player and gives the session that the registration answered.
  std::string register_player(const std::string& player, const std::string& pass = "password1") {
    Reply reply = server->post_form("/pm/players/register_player.php",
                                    {{"name", "Ana"},
                                     {"lastname", "Lima"},
                                     {"player", player},
                                     {"pass", pass},
                                     {"email", player + "@example.org"},
                                     {"country", "3"},
                                     {"avatar", "0"}});
    EXPECT_EQ(reply.json["return"], 1) << reply.body;
    // A refused registration gives an empty token, and the test goes on after the failed
    // expectation above; a test that cannot work without the token has to assert on it.
    return reply.json.value("session", "");
  }

  Reply submit(const std::string& token, const json& body) {
    return server->post("/pm/ranking/submit_play.php", body.dump(), token, "application/json");
  }

  // The answer's "own" entry is about the player named in the query, so a test that reads it must
  // pass `player`; without one the field is left out of the query altogether.
  json board(const std::string& chart, const std::string& judging, const std::string& player = {}) {
    Pairs query = {{"chart", chart}, {"judging", judging}};
    if (!player.empty()) query.emplace_back("player", player);
    return server->get("/pm/ranking/get_board.php", query).json;
  }

  // Members are destroyed in reverse order: `server` goes first and the folder with its database
  // and logs last. Keep `dir` declared before `server`.
  TempDir dir;
  std::string db_url;
  std::unique_ptr<ServerProcess> server;
};

TEST_P(HonestPlay, SessionsCarryThePlayerAndNoSecretGoesIntoAUrlOrALog) {
  start();
  const std::string token = register_player("ANA");
  ASSERT_EQ(token.size(), 64u);
  Reply login = server->post_form("/pm/players/login.php", {{"player", "ANA"}, {"pass", "password1"}});
  ASSERT_EQ(login.json["return"], 1) << login.body;
  const std::string second = login.json["session"];
  EXPECT_NE(second, token);
  // Neither token may be found in the table as it was handed out: the column must hold something
  // derived from it, so that a copy of the table gives nobody a session.
  EXPECT_EQ(one("SELECT COUNT(*) FROM sessions WHERE token_hash = ? OR token_hash = ?", {token, second}), "0");

  Reply profile = server->post_form("/pm/players/get_profile.php", {}, second);
  EXPECT_EQ(profile.http_status, 200);
  EXPECT_EQ(profile.json["email"], "ana@example.org");
  EXPECT_EQ(profile.json["credit"], 0);
  // The profile save takes the avatar and nothing of the progress.
  Reply saved = server->post_form("/pm/players/save_game.php", {{"avatar", "4"}}, second);
  EXPECT_EQ(saved.json["avatar"], 4);
  // One field too many refuses the whole request: the score must still be 0 in the table
  // afterwards.
  EXPECT_EQ(server->post_form("/pm/players/save_game.php", {{"avatar", "4"}, {"score", "999999"}}, second).json["return"], 0);
  EXPECT_EQ(one("SELECT score FROM players WHERE player = 'ANA'"), "0");

  // No session, an unknown one or an expired one: log in again.
  for (const std::string& bad : {std::string(), std::string(64, 'a'), second + "x"}) {
    // The three cases are no token, one of the right length that was never given out, and a real
    // one with a character added, which must not pass on its first 64 characters.
    Reply refused = server->post_form("/pm/players/get_profile.php", {}, bad);
    EXPECT_EQ(refused.http_status, 401) << bad;
    EXPECT_EQ(refused.json["error"], "Please log in again.");
  }
  // Ends all sessions at once by putting their expiry far in the past, so the test has to log in
  // again before it goes on.
  sql("UPDATE sessions SET expires_at = 1");
  EXPECT_EQ(server->post_form("/pm/players/get_profile.php", {}, token).http_status, 401);

  // A password change ends every session and answers a new one; so does a logout.
  login = server->post_form("/pm/players/login.php", {{"player", "ANA"}, {"pass", "password1"}});
  // Two sessions are open at the password change: `third` makes the request and `fourth` is a
  // bystander. Both must be refused afterwards, which shows that the change reaches more than the
  // session that asked for it.
  const std::string third = login.json["session"], fourth = server->post_form("/pm/players/login.php", {{"player", "ANA"}, {"pass", "password1"}}).json["session"];
  Reply changed = server->post_form("/pm/players/update_info.php",
                                    {{"name", "Ana"},
                                     {"lastname", "Lima"},
                                     {"email", "ana@example.org"},
                                     {"country", "3"},
                                     {"avatar", "4"},
                                     {"pass", "password1"},
                                     {"newpass", "password2"}},
                                    third);
  ASSERT_EQ(changed.json["return"], 1) << changed.body;
  EXPECT_EQ(server->post_form("/pm/players/get_profile.php", {}, third).http_status, 401);
  EXPECT_EQ(server->post_form("/pm/players/get_profile.php", {}, fourth).http_status, 401);
  const std::string fifth = changed.json["session"];
  EXPECT_EQ(server->post_form("/pm/players/get_profile.php", {}, fifth).http_status, 200);
  // A game that does not know the names (logged in elsewhere) sends none: they stay.
  Reply moved = server->post_form("/pm/players/update_info.php",
                                  {{"email", "ana@example.org"}, {"country", "5"}, {"pass", "password2"}}, fifth);
  ASSERT_EQ(moved.json["return"], 1) << moved.body;
  // Only the country was sent with a new value, so it moves from 3 to 5, while both names and
  // avatar 4 keep what the password change stored.
  EXPECT_EQ(sql("SELECT name, lastname, avatar, country FROM players WHERE player = 'ANA'"),
            (std::vector<Row>{{"Ana", "Lima", "4", "5"}}));
  EXPECT_EQ(server->post_form("/pm/players/logout.php", {}, fifth).json["return"], 1);
  EXPECT_EQ(server->post_form("/pm/players/get_profile.php", {}, fifth).http_status, 401);

  // The old forms, with the password in the query, are refused with the update's name.
  const std::vector<std::string> old_forms = {
      "/pm/players/login.php?player=ANA&pass=password2",
      "/pm/players/save_game.php?player=ANA&pass=password2&avatar=1&level=1000000000000000",
      "/pm/ranking/submit_record.php?song=x&artist=x&stepmaker=x&song_md5=ffffffffffffffffffffffffffffffff"
      "&score=1000000000000000&player=ANA&pass=password2",
      "/pm/players/update_info.php?player=ANA&nplayer=ANA&country=1&email=a@b.c&pass=password3&oldpass=password2",
  };
  // The password in force is password2, and the login form carries it correctly, so the refusal is
  // for the form of the request and not for a wrong password. The huge level and score must not be
  // stored either, which the counts further down check.
  for (const std::string& target : old_forms) {
    Reply refused = server->get_raw(target);
    EXPECT_EQ(refused.http_status, 400) << target;
    EXPECT_EQ(refused.json["error"], too_old) << target;
  }
  // The body alone would be a valid login; the password in the query is enough to refuse it.
  EXPECT_EQ(server->post("/pm/players/login.php?pass=password2", "player=ANA&pass=password2").http_status, 400);
  // An old game's bug report is kept, but its password is never checked: the report names
  // its player only by a session.
  EXPECT_EQ(server->get("/pm/report_bug.php", {{"player", "ANA"}, {"bug", "old"}, {"pass", "password2"}}).json["return"], 1);
  // `fifth` ended with the logout. A report with an ended session is refused, not filed without a
  // name.
  EXPECT_EQ(server->get_raw("/pm/report_bug.php?player=ANA&bug=new", {{"Authorization", "Bearer " + fifth}}).http_status, 401);
  const std::string sixth = server->post_form("/pm/players/login.php", {{"player", "ANA"}, {"pass", "password2"}}).json["session"];
  EXPECT_EQ(server->get_raw("/pm/report_bug.php?player=ANA&bug=new", {{"Authorization", "Bearer " + sixth}}).json["return"], 1);
  // Today's game sends the report as a form with its session.
  EXPECT_EQ(server->post_form("/pm/report_bug.php", {{"player", "ANA"}, {"bug", "form"}}, sixth).json["return"], 1);
  EXPECT_EQ(server->post_form("/pm/report_bug.php", {{"player", "ANA"}, {"bug", "ended"}}, fifth).http_status, 401);
  // Five reports were sent and three are kept. The two sent with the ended session left no row,
  // and the old game's report has an empty player although it named ANA.
  EXPECT_EQ(sql("SELECT player, bug FROM bugs ORDER BY id"),
            (std::vector<Row>{{"", "old"}, {"ANA", "new"}, {"ANA", "form"}}));
  EXPECT_EQ(one("SELECT COUNT(*) FROM records"), "0");
  EXPECT_EQ(one("SELECT level FROM players WHERE player = 'ANA'"), "0");

  // Neither a token nor a password reached a log.
  const std::string logs = read_text(access_log()) + server_output();
  // password2 did travel in the URLs of the old forms, so this also shows that the query of a
  // request is not written to a log.
  for (const std::string& secret : {token, second, third, fifth, sixth, std::string("password1"), std::string("password2")}) {
    EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
  }
  // Shows that the access log was written and read: the search for secrets above would also
  // succeed on an empty text.
  EXPECT_NE(read_text(access_log()).find("\"POST /pm/players/get_profile.php\" 401"), std::string::npos)
      << read_text(access_log());
}

TEST_P(HonestPlay, ARealPlayIsJudgedStoredOnItsBoardAndCreditedByTheServer) {
  start();
  const std::string tune = read_text(std::filesystem::path(PELLOMIRA_CONTENT_DIR) / "packs/PM001/Hexa Sunrise.ssc");
  ASSERT_FALSE(tune.empty());
  const std::string token = register_player("ANA");
  // With 5 as the last argument the play has misses, which the next line makes sure of. The same
  // call with 0 must score higher, as is checked below, so the server has to judge an imperfect
  // play correctly and not just a full score.
  const rules::Replay played = play_chart(tune, 1, 0, 5);
  ASSERT_GT(played.counters.miss, 0);
  const std::string text = rules::replay_text(played);
  const json sent = submission(text);
  const chart::SongHeader song = chart::read_song_header(tune, "song.ssc", played.song_digest);
  // Worked out here from the chart file, so the identity in the server's answer is compared with a
  // value that did not come from the server.
  const std::string identity = chart::chart_identity(tune, song.single_locators[0], 1);
  // Read (and kept for a second) before the play: the play must show on it at once.
  EXPECT_EQ(board(identity, "normal")["count"], 0);
  Reply reply = submit(token, sent);
  ASSERT_EQ(reply.json["return"], 1) << reply.body;
  EXPECT_EQ(reply.json["chart"], identity);
  EXPECT_EQ(reply.json["rank"], 1);
  EXPECT_EQ(reply.json["best"], 1);
  EXPECT_LT(played.counters.score, play_chart(tune, 1, 0, 0).counters.score);
  EXPECT_EQ(reply.json["world_record"], 1);
  const json& profile = reply.json["profile"];
  EXPECT_EQ(profile["credit"], 1);
  EXPECT_EQ(profile["score"], static_cast<std::int64_t>(played.counters.score));
  EXPECT_EQ(profile["level"], 1);  // a new account's first play reaches the first level

  // The same play again (a lost reply): the first answer, stored once.
  Reply again = submit(token, sent);
  // The whole answer is compared, with rank, best and profile. This works because `sent` keeps its
  // play_id: a new call of submission() would be another play and could earn a second credit.
  EXPECT_EQ(again.json, reply.json);
  EXPECT_EQ(one("SELECT COUNT(*) FROM plays"), "1");
  EXPECT_EQ(one("SELECT credit FROM players WHERE player = 'ANA'"), "1");

  // The board lists it, its title comes from the chart file, and its replay played again
  // from the board gives the same counts.
  const json normal = board(identity, "normal", "ANA");
  ASSERT_EQ(normal["rows"].size(), 1u) << normal;
  EXPECT_EQ(normal["count"], 1);
  EXPECT_EQ(normal["rows"][0]["player"], "ANA");
  EXPECT_EQ(normal["rows"][0]["score"], static_cast<std::int64_t>(played.counters.score));
  EXPECT_EQ(normal["own"]["rank"], 1);
  // The same chart has a board for each judging, and a play under normal must not show on the hard
  // one.
  EXPECT_EQ(board(identity, "hard")["count"], 0);
  EXPECT_EQ(one("SELECT song FROM records"), "Hexa Sunrise");
  Reply download = server->get("/pm/ranking/get_replay.php", {{"play", normal["rows"][0]["play"]}});
  ASSERT_EQ(download.http_status, 200);
  const auto watched = rules::read_replay(download.body);
  ASSERT_TRUE(watched) << watched.reason();
  // Judges the downloaded replay in the test itself, with the chart text read at the start. Equal
  // counters mean that the replay came through submission, storage and download with nothing lost
  // that matters to the result.
  const auto judged = rules::judge_replay(*watched, tune, "song.ssc");
  ASSERT_TRUE(judged) << judged.reason();
  EXPECT_TRUE(judged->counters == played.counters);
  EXPECT_EQ(server->get("/pm/ranking/get_replay.php", {{"play", std::string(32, '0')}}).http_status, 404);
}

TEST_P(HonestPlay, ForgedAndBrokenSubmissionsAreRefusedWithTheirReasonAndStoreNothing) {
  start();
  const std::string token = register_player("MALLORY");
  const rules::Replay honest = play_chart(tiny_song, 1, 0, 0, 5);
  const std::string honest_text = rules::replay_text(honest);

  // Each forgery below is a copy of the honest replay with one thing changed, so a refusal can
  // only come from that change.
  rules::Replay inflated = honest;
  inflated.counters.score = 1'000'000'000'000'000;
  rules::Replay bot = honest;
  bot.autoplay = true;
  rules::Replay other_chart = honest;
  other_chart.chart = 3;
  rules::Replay other_song = honest;
  other_song.song_digest = std::string(32, 'f');
  rules::Replay recounted = honest;
  // Moves one judgement from perfect to great and leaves the score and the total number of
  // judgements as they were. A check of the score alone would let it through.
  recounted.counters.perfect -= 1;
  recounted.counters.great += 1;
  const std::string with_file = base64(tiny_song);
  // `error` is the beginning of the expected answer. The cases that need judging bring the song
  // file, because the server does not have this song yet and would otherwise ask for it. The
  // unreadable replays and the bad play id come without one: they must be refused before the song
  // matters.
  const struct {
    const char* what;
    json body;
    std::string error;
  } cases[] = {
      {"a higher claim",
       json{{"play_id", random_play_id()}, {"replay", rules::replay_text(inflated)}, {"song_file", with_file}},
       "Not ranked: this replay gives " + chart::string_thousand(honest.counters.score, ",") +
           ", not 1,000,000,000,000,000"},
      {"other counts", json{{"play_id", random_play_id()}, {"replay", rules::replay_text(recounted)}, {"song_file", with_file}},
       "Not ranked: this replay gives other judgements than it claims"},
      {"the bot", json{{"play_id", random_play_id()}, {"replay", rules::replay_text(bot)}, {"song_file", with_file}},
       "Not ranked: the bot played."},
      {"not a replay", json{{"play_id", random_play_id()}, {"replay", "hello"}},
       "Not ranked: this is not a replay (it is not a replay of this game)."},
      {"cut short", json{{"play_id", random_play_id()}, {"replay", honest_text.substr(0, honest_text.size() / 2)}},
       "Not ranked: this is not a replay (it is cut short)."},
      {"another chart", json{{"play_id", random_play_id()}, {"replay", rules::replay_text(other_chart)}, {"song_file", with_file}},
       "Not ranked: the song has no such chart"},
      {"a file of another song",
       json{{"play_id", random_play_id()}, {"replay", rules::replay_text(other_song)}, {"song_file", with_file}},
       "Not ranked: the song file does not match its digest."},
      {"a bad play id", json{{"play_id", "12"}, {"replay", honest_text}}, "Not ranked: the play_id is not"},
      {"not base64", json{{"play_id", random_play_id()}, {"replay", honest_text}, {"song_file", "%%%"}},
       "Not ranked: the song file is not base64"},
  };
  for (const auto& c : cases) {
    Reply reply = submit(token, c.body);
    EXPECT_EQ(reply.json["return"], 0) << c.what << ": " << reply.body;
    // Compares only as many characters as the case gives, so "Not ranked: the play_id is not"
    // accepts any ending. An answer without an error counts as empty and fails.
    EXPECT_EQ(reply.json.value("error", "").substr(0, c.error.size()), c.error) << c.what << ": " << reply.body;
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM plays"), "0");
  EXPECT_EQ(one("SELECT credit FROM players"), "0");
  // A song file that came with a refused play is not kept. The next step depends on this, since
  // the server must still lack the song there.
  EXPECT_EQ(one("SELECT COUNT(*) FROM songs"), "0");
  EXPECT_NE(server_output().find("refused for player MALLORY"), std::string::npos);

  // The server asks for a song it does not have, and takes its title from the file.
  Reply asked = submit(token, submission(honest_text));
  // 2 is neither a refusal (0) nor an accepted play (1): it tells the game to send the play again
  // with the song file.
  EXPECT_EQ(asked.json["return"], 2) << asked.body;
  EXPECT_EQ(asked.json["error"], "The server needs the song file.");
  Reply stored = submit(token, json{{"play_id", random_play_id()}, {"replay", honest_text}, {"song_file", with_file}});
  ASSERT_EQ(stored.json["return"], 1) << stored.body;
  // The title is stored as the file has it, markup included, so a page that shows it has to escape
  // it.
  EXPECT_EQ(one("SELECT song FROM records"), "Tiny <b>Tune</b>");
  EXPECT_EQ(one("SELECT stepmaker FROM records"), "Stepper");
  // Then it has it: a better play needs no file.
  Reply better = submit(token, submission(rules::replay_text(play_chart(tiny_song, 1, 0, 0))));
  EXPECT_EQ(better.json["return"], 1) << better.body;
  EXPECT_EQ(better.json["best"], 1);
  // The better play replaces the player's earlier best on this chart; a second row would mean that
  // both count.
  EXPECT_EQ(one("SELECT COUNT(*) FROM bests"), "1");
  // A play id is its player's: another player's play under it is refused.
  const std::string other = register_player("ANA");
  // Only MALLORY has stored plays at this point, so any row gives a play id that is not ANA's. The
  // replay is honest and its song is known by now, which leaves the id as the only reason to
  // refuse.
  const std::string taken = one("SELECT play_key FROM plays LIMIT 1");
  EXPECT_EQ(submit(other, submission(honest_text, taken)).json.value("error", ""),
            "Not ranked: this play_id belongs to another play.");
}

TEST_P(HonestPlay, BannedPlayersAreRefusedEverywhereAndLeftOffTheBoards) {
  start();
  const std::string ana = register_player("ANA"), bob = register_player("BOB");
  const std::string perfect = rules::replay_text(play_chart(tiny_song, 1, 0, 0));
  // BOB has to come first: his submission brings the song file, and ANA's play after it relies on
  // the server having the song.
  ASSERT_EQ(submit(bob, json{{"play_id", random_play_id()}, {"replay", perfect}, {"song_file", base64(tiny_song)}}).json["return"], 1);
  Reply second = submit(ana, submission(rules::replay_text(play_chart(tiny_song, 1, 0, 0, 5))));
  ASSERT_EQ(second.json["return"], 1) << second.body;
  EXPECT_EQ(second.json["rank"], 2);
  const std::string chart = second.json["chart"];

  // Written straight into the table while the server runs, as an operator would do it. The server
  // gets no notice, so the checks below show that it finds the ban by itself.
  sql("UPDATE players SET ban = 1 WHERE player = 'BOB'");
  Reply login = server->post_form("/pm/players/login.php", {{"player", "BOB"}, {"pass", "password1"}});
  EXPECT_EQ(login.http_status, 403);
  EXPECT_EQ(login.json["error"], "This account is banned.");
  for (const char* path : {"/pm/players/get_profile.php", "/pm/players/logout.php"}) {
    // A session opened before the ban answers 403 and not the 401 of an ended session, so the game
    // can tell a ban from the need to log in again.
    EXPECT_EQ(server->post_form(path, {}, bob).http_status, 403) << path;
  }
  Reply play = submit(bob, submission(perfect));
  EXPECT_EQ(play.http_status, 403);
  EXPECT_EQ(play.json["error"], "This account is banned.");
  // The operator's ban reaches the board kept in memory within a second.
  json shown = board(chart, "normal", "ANA");
  // Asks again every 50 ms until one row is left, for at most 3 s, so a slow machine does not fail
  // the test. If time runs out, the assertion after the loop fails and prints the last board.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
       shown["rows"].size() != 1u && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = board(chart, "normal", "ANA");
  }
  ASSERT_EQ(shown["rows"].size(), 1u) << shown;
  EXPECT_EQ(shown["count"], 1);
  EXPECT_EQ(shown["rows"][0]["player"], "ANA");
  // ANA was second when she played; with BOB left out the ranks are counted anew and she is first.
  EXPECT_EQ(shown["own"]["rank"], 1);
  const json ranking = server->get("/pm/ranking/get_ranking.php").json;
  EXPECT_EQ(ranking["SIZE"], 1);
  EXPECT_EQ(ranking["PLAYER0"], "ANA");

  // BOB's world record is no longer shown: the best of the boards without him is, and a
  // play equal to his takes the record.
  const std::string digest = engine::md5_hex(tiny_song);
  const json record = server->get("/pm/ranking/get_record.php", {{"song_md5", digest}}).json;
  EXPECT_EQ(record["player"], "ANA") << record;
  EXPECT_EQ(record["score"], shown["rows"][0]["score"]);
  // Both names are checked, since a page that is empty or failed would also be free of BOB. The
  // list needs one element type, hence the std::string around the literals.
  for (const std::string& page : {"/songs/" + digest, std::string("/songs"), std::string("/")}) {
    const std::string body = server->get(page).body;
    EXPECT_NE(body.find("/players/ANA"), std::string::npos) << page;
    EXPECT_EQ(body.find("/players/BOB"), std::string::npos) << page;
  }
  // This is BOB's own replay text sent under a new play id. It gives the same score as his record,
  // which would not beat it if he still counted.
  Reply equal = submit(ana, submission(perfect));
  ASSERT_EQ(equal.json["return"], 1) << equal.body;
  EXPECT_EQ(equal.json["world_record"], 1);
  EXPECT_EQ(one("SELECT p.player FROM records r JOIN players p ON p.id = r.player_id"), "ANA");
  // Drawn again after the play, the song's page still lists its chart, read from the file
  // the first time.
  const std::string again = server->get("/songs/" + digest).body;
  EXPECT_NE(again.find("href=\"/charts/" + chart + "\""), std::string::npos) << again;
}

TEST_P(HonestPlay, TodaysDatabaseIsMigratedWithItsPlayersAndRecords) {
  // A database as the server before these changes left it: schema version 3.
  {
    // The block closes this connection before start(), so the server opens and migrates a database
    // that nobody else is using.
    auto db = open_connection(db_url);
    std::string script = read_text(std::filesystem::path(SERVER_TEST_FIXTURES) / "schema_3.sql");
    const std::string id = db->dialect() == Dialect::sqlite ? "INTEGER PRIMARY KEY"
                                                            : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    // The search goes on from the place just replaced. It ends because neither form of `id`
    // contains the marker again.
    for (auto at = script.find("@ID@"); at != std::string::npos; at = script.find("@ID@", at)) script.replace(at, 4, id);
    init_passwords();
    // Puts in a hash made now, so the login below can use password1. Only the first marker is
    // replaced, and a script without one makes replace() throw.
    script.replace(script.find("@HASH@"), 6, hash_password("password1"));
    db->execute_script(script);
  }
  start();
  // Compared with the newest version the code knows, so adding a migration needs no change here.
  EXPECT_EQ(one("SELECT MAX(version) FROM schema_migrations"), std::to_string(latest_schema_version()));
  EXPECT_EQ(one("SELECT score FROM records"), "123000");
  // The old account logs in with its password and plays.
  Reply login = server->post_form("/pm/players/login.php", {{"player", "OLDIE"}, {"pass", "password1"}});
  ASSERT_EQ(login.json["return"], 1) << login.body;
  EXPECT_EQ(login.json["level"], 7);
  Reply play = submit(login.json["session"],
                      json{{"play_id", random_play_id()},
                           {"replay", rules::replay_text(play_chart(tiny_song, 1, 0, 0))},
                           {"song_file", base64(tiny_song)}});
  EXPECT_EQ(play.json["return"], 1) << play.body;
  // The credit goes on from what the old account had; a new account would have 1 after its first
  // play.
  EXPECT_EQ(play.json["profile"]["credit"], 12);
}

// The values go to test_database() as they stand and, through the lambda, also end the test names,
// where GoogleTest allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, HonestPlay, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace pellomira::server::testing

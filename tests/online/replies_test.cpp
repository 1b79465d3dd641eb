// The server's requests (keys in order, values percent-encoded) and how replies are read.
#include <gtest/gtest.h>

#include "engine/core/ini.hpp"
#include "game/server_api.hpp"
#include "game/server_exchange.hpp"
#include "online/accounts.hpp"

namespace {

using online::Json;

// Every request that carries a password or the session is a POST whose secrets are in its
// body or its Authorization header, never in its path; the rest are GETs without secrets.
TEST(Requests, CarryTheirSecretsInTheBodyOrTheHeaderNeverInThePath) {
  // The name, last name, email and avatar are left as a new Profile has them, and the registration
  // body expected below shows those untouched values: NAME, LAST%20NAME, EMAIL and 0.
  game::Profile p;
  p.user_id = "ANA";
  p.password = "p&ss word";
  p.country = 3;
  // The fourth value goes out as pass and the fifth as newpass. The "&", "=", "@" and spaces in
  // these values have a meaning of their own in a form body, so a value sent without encoding
  // would be split into further fields or read back differently.
  online::AccountChange change{"NEW", "a@b.c", 14, "p&ss word", "n=1 secret"};
  const std::string replay = "pellomira replay 1\nsong x\n";
  // The length is given because the text holds a zero byte, at which a plain C string would end:
  // seven characters of "#TITLE:", then 0xff, 0x00 and ";" make 10. JSON text cannot carry the
  // byte 0xff as it is, so the song file is expected in base64, while the replay stays readable
  // text.
  const std::string song = std::string("#TITLE:\xff\x00;", 10);
  struct Case {
    online::ServerRequest request;
    std::string path, body;
    // True where the request needs the player's session. Login and registration are false, as they
    // come before there is a session and prove themselves by what is in the body.
    bool acts_for_player;
  } cases[] = {
      {online::login_request("ANA B", "p&w=1"), "/pm/players/login.php", "player=ANA%20B&pass=p%26w%3D1", false},
      {online::registration_request(p), "/pm/players/register_player.php",
       "name=NAME&lastname=LAST%20NAME&player=ANA&pass=p%26ss%20word&email=EMAIL&country=3&avatar=0", false},
      {online::account_change_request(p, change), "/pm/players/update_info.php",
       "nplayer=NEW&email=a%40b.c&country=14&avatar=0&pass=p%26ss%20word&newpass=n%3D1%20secret", true},
      {online::profile_request(), "/pm/players/get_profile.php", "", true},
      {online::logout_request(), "/pm/players/logout.php", "", true},
      {online::bug_report("ANA", "it & that"), "/pm/report_bug.php", "player=ANA&bug=it%20%26%20that", true},
      {online::play_submission("0123456789abcdef0123456789abcdef", replay), "/pm/ranking/submit_play.php",
       R"({"play_id":"0123456789abcdef0123456789abcdef","replay":"pellomira replay 1\nsong x\n"})", true},
      {online::play_submission("0123456789abcdef0123456789abcdef", replay, &song), "/pm/ranking/submit_play.php",
       R"({"play_id":"0123456789abcdef0123456789abcdef","replay":"pellomira replay 1\nsong x\n","song_file":"I1RJVExFOv8AOw=="})",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.request.path, c.path);
    // This has to be an ASSERT, since the next lines read through the optional.
    ASSERT_TRUE(c.request.post.has_value()) << c.path;
    EXPECT_EQ(c.request.post->body, c.body) << c.path;
    EXPECT_EQ(c.request.acts_for_player, c.acts_for_player) << c.path;
    // A session is handed over for every case, even the login and the registration, so the empty
    // header list expected for those two shows that post_of goes by acts_for_player and not by
    // whether a session exists.
    const engine::HttpPost sent = online::post_of(c.request, "tok3n");
    EXPECT_EQ(sent.headers, c.acts_for_player ? std::vector<std::string>{"Authorization: Bearer tok3n"}
                                              : std::vector<std::string>{})
        << c.path;
  }
  for (const online::ServerRequest& get :
       {online::ranking_request(), online::record_query("0123456789abcdef0123456789abcdef"),
        online::board_query(std::string(64, 'a'), rules::Judging::hard, "ANA"), online::replay_query("ab12"),
        online::password_recovery_request("a@b.c", "ANA")}) {
    EXPECT_FALSE(get.post.has_value()) << get.path;
    // may_send, tested further down, lets requests without a secret go over plain HTTP to any
    // server, so a GET wrongly marked here would change what is allowed to be sent.
    EXPECT_FALSE(get.carries_secret()) << get.path;
    EXPECT_EQ(get.path.find("pass="), std::string::npos) << get.path;
  }
  EXPECT_EQ(online::board_query(std::string(64, 'a'), rules::Judging::hard, "ANA").path,
            "/pm/ranking/get_board.php?chart=" + std::string(64, 'a') + "&judging=hard&player=ANA");
  // With no player the parameter is left out altogether rather than sent empty.
  EXPECT_EQ(online::board_query("c", rules::Judging::normal, "").path, "/pm/ranking/get_board.php?chart=c&judging=normal");
  // A play's id: 32 lowercase hex digits, another each time.
  const std::string id = online::new_play_id();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(id, online::new_play_id());
}

// The replies here are parsed directly, without read_reply, so the readers meet each wrong type
// themselves. A field that cannot be read as a number gives 0 and does not spoil the fields around
// it.
TEST(Replies, ReadNumbersWhetherTheyComeAsNumbersOrTexts) {
  const Json reply = Json::parse(R"({"return":"1","email":"a@b.c","level":"7","credit":12,"score":"1500.0",
    "xp":4,"xp_max":"20","sd":"1","sp":2,"a":"x","country":"99999999999","ban":[1]})");
  EXPECT_EQ(online::reply_status(reply), 1);
  game::Profile p;
  online::read_login_profile(reply, p);
  EXPECT_EQ(p.email, "a@b.c");
  EXPECT_EQ(p.progress.level, 7);
  EXPECT_EQ(p.progress.credits, 12);
  // The text "1500.0" has a fraction part and still gives the whole number 1500.
  EXPECT_EQ(p.progress.total_score, 1500);
  EXPECT_EQ(p.progress.experience_needed, 20);
  EXPECT_EQ(p.progress.grades.all_perfect, 1);
  EXPECT_EQ(p.progress.grades.full_combo, 2);
  EXPECT_EQ(p.progress.grades.a, 0);  // not a number
  EXPECT_EQ(p.ban, 0);       // wrong type
  EXPECT_GT(p.country, 0);   // held, not overflowed
  // The recovery answers under its own key, and neither key stands for the other.
  const Json recovery = Json::parse(R"({"returne":2})");
  // The status is an optional, so a reply without the key asked for gives no status at all, which
  // callers can tell from a status of 0.
  EXPECT_EQ(online::reply_status(recovery, online::StatusKey::password_recovery), 2);
  EXPECT_FALSE(online::reply_status(recovery).has_value());
  EXPECT_FALSE(online::reply_status(reply, online::StatusKey::password_recovery).has_value());
}

// SIZE alone decides how many rows there are, from none up to 100. The PLAYER, LEVEL, COUNTRY and
// SCORE keys only fill the rows that SIZE has made.
TEST(Replies, RankingRowsFollowTheCountAndSurviveWrongTypes) {
  EXPECT_TRUE(online::read_ranking(Json::parse(R"({"PLAYER0":"A"})")).empty());
  EXPECT_TRUE(online::read_ranking(Json::parse(R"({"SIZE":0})")).empty());
  EXPECT_TRUE(online::read_ranking(Json::parse(R"({"SIZE":-5})")).empty());
  // The reply has no row keys at all, yet 100 rows come back: the count is capped before the rows
  // are made, and missing fields do not shorten the list.
  EXPECT_EQ(online::read_ranking(Json::parse(R"({"SIZE":1e12})")).size(), 100u);
  const auto rows = online::read_ranking(Json::parse(R"({"SIZE":"2","PLAYER0":"ANA","LEVEL0":"3","COUNTRY0":2,
    "SCORE0":"1200","PLAYER1":5,"LEVEL1":null,"COUNTRY1":"x","SCORE1":{}})"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].user_id, "ANA");
  EXPECT_EQ(rows[0].level, 3);
  EXPECT_EQ(rows[0].country, 2);
  EXPECT_EQ(rows[0].score, 1200);
  // A number where a name belongs is kept as its text, while null or an object where a number
  // belongs gives 0.
  EXPECT_EQ(rows[1].user_id, "5");
  EXPECT_EQ(rows[1].level, 0);
  EXPECT_EQ(rows[1].score, 0);
}

// A play's verdict and a board are read with their nested profile, rows and own best, each
// cut as a reply of its own; too deep a nesting is no reply at all.
TEST(Replies, APlaysVerdictAndABoardKeepTheirNestedPartsWithinBounds) {
  // The rank comes as a text and the two flags as 1 and 0. The unknown empty object inside the
  // profile must not make the whole reply unreadable.
  const online::PlayVerdict stored = online::read_play_verdict(online::read_play_reply(
      R"({"return":1,"chart":"ab","rank":"3","world_record":1,"best":0,"profile":{"level":4,"credit":9,"sd":2,"x":{}}})"));
  EXPECT_EQ(stored.kind, online::PlayVerdict::stored);
  EXPECT_EQ(stored.rank, 3);
  EXPECT_TRUE(stored.world_record);
  EXPECT_FALSE(stored.best);
  ASSERT_TRUE(stored.profile.has_value());
  game::Profile p;
  // The nested profile uses the same keys as a login reply, so the same reader fills the player's
  // profile after a play.
  online::read_login_profile(*stored.profile, p);
  EXPECT_EQ(p.progress.level, 4);
  EXPECT_EQ(p.progress.credits, 9);
  EXPECT_EQ(p.progress.grades.all_perfect, 2);
  EXPECT_EQ(online::read_play_verdict(online::read_play_reply(R"({"return":2,"error":"The server needs the song file."})"))
                .kind,
            online::PlayVerdict::song_file_wanted);
  const online::PlayVerdict refused = online::read_play_verdict(
      online::read_play_reply(R"({"return":0,"error":"Not ranked: this replay gives 812,000, not 900,000"})"));
  EXPECT_EQ(refused.kind, online::PlayVerdict::refused);
  EXPECT_EQ(refused.refusal, "Not ranked: this replay gives 812,000, not 900,000");
  // The brackets are balanced and the reply is well-formed JSON, so its depth of 40 arrays is the
  // only reason to discard it.
  EXPECT_TRUE(online::read_play_reply(R"({"return":1,"profile":)" + std::string(40, '[') + std::string(40, ']') + "}")
                  .is_discarded());

  std::string rows;
  // Row i is player "Pi" with a score of 1000 - i, so row 1 is expected below as P1 with 999. The
  // comma goes before every row but the first.
  for (int i = 0; i < 60; ++i)
    rows += std::string(i ? "," : "") + R"({"player":"P)" + std::to_string(i) + R"(","country":2,"score":)" +
            std::to_string(1000 - i) + R"(,"grade":"A","date":"2026-12-01","play":"p)" + std::to_string(i) + R"("})";
  const std::optional<online::Board> board = online::read_board(online::read_board_reply(
      R"({"return":1,"count":60,"rows":[)" + rows + R"(],"own":{"rank":7,"score":993,"grade":"SP","play":"p6"}})"));
  ASSERT_TRUE(board.has_value());
  EXPECT_EQ(board->count, 60);
  // The 60 rows sent are cut to max_board_rows, while the count stays the 60 that the reply
  // states.
  ASSERT_EQ(board->rows.size(), online::max_board_rows);
  EXPECT_EQ(board->rows[1].user_id, "P1");
  EXPECT_EQ(board->rows[1].score, 999);
  EXPECT_EQ(board->rows[1].date, "2026-12-01");
  ASSERT_TRUE(board->own.has_value());
  EXPECT_EQ(board->own_rank, 7);
  EXPECT_EQ(board->own->grade, "SP");
  // Rows that come as an empty object instead of an array make an empty board, not a failed read.
  // Only the status 0 below gives no board at all.
  const std::optional<online::Board> without = online::read_board(online::read_board_reply(R"({"return":1,"count":0,"rows":{}})"));
  ASSERT_TRUE(without.has_value());
  EXPECT_TRUE(without->rows.empty());
  EXPECT_FALSE(without->own.has_value());
  EXPECT_FALSE(online::read_board(online::read_board_reply(R"({"return":0,"error":"no"})")).has_value());

  // A session token is letters, digits, "-" and "_", or none at all.
  EXPECT_EQ(online::reply_session(online::read_reply(R"({"return":1,"session":"aZ09-_x"})")), "aZ09-_x");
  // One token has a space, one is a number, one is empty and one holds a line break once its JSON
  // escape is read. The session is put into the Authorization header, where a line break would end
  // the header early.
  for (const char* reply : {R"({"session":"a b"})", R"({"session":7})", R"({"session":""})", R"({"session":"a\nb"})"})
    EXPECT_EQ(online::reply_session(online::read_reply(reply)), "") << reply;
}

// What a hostile server can send reaches the screens as a few short values, or as no JSON.
TEST(Replies, AreCutToWhatTheirFieldsHoldOnTheWayIn) {
  const std::string long_name(100'000, 'N');
  // SIZE says 101 and the loop below adds PLAYER1 to PLAYER100, so there is one row more than the
  // 100 that are kept, and its index, 100, is the first one past the end.
  std::string ranking = R"({"SIZE":101,"PLAYER0":")" + long_name + R"(","SCORE0":")" + long_name + R"(")";
  for (int i = 1; i <= 100; ++i) ranking += ",\"PLAYER" + std::to_string(i) + "\":\"P" + std::to_string(i) + "\"";
  ranking += R"(,"PLAYER007":"X","OTHER":")" + long_name + R"(","nested":{"player":")" + long_name + R"("}})";
  const Json rows = online::read_reply(ranking);
  ASSERT_TRUE(rows.is_object());
  // Names are cut to ten characters, the same limit that check_user_id sets for a user id.
  EXPECT_EQ(rows["PLAYER0"], "NNNNNNNNNN");
  EXPECT_EQ(rows["SCORE0"].get<std::string>().size(), online::max_value_chars);
  EXPECT_EQ(rows["PLAYER99"], "P99");
  // These go for different reasons: an index past the last row, an index with leading zeros, an
  // unknown key, and a nested object. "player" is a known key at the top level, but here it stands
  // only inside the nested object and must not surface from there.
  for (const char* dropped : {"PLAYER100", "PLAYER007", "OTHER", "nested", "player"}) {
    EXPECT_FALSE(rows.contains(dropped)) << dropped;
  }
  EXPECT_EQ(online::read_ranking(rows).size(), online::max_ranking_rows);

  // Characters are counted, not bytes; numbers, true, false and null come as they were.
  const Json record = online::read_reply(R"({"return":1,"score":12.5,"player":"ÑANDÚ_12345678","email":true})");
  // The ten characters kept take 12 bytes in UTF-8, because Ñ and Ú take two each. A cut at ten
  // bytes would have ended at "ÑANDÚ_12".
  EXPECT_EQ(record["player"], "ÑANDÚ_1234");
  EXPECT_EQ(record["score"], 12.5);
  EXPECT_EQ(online::reply_status(record), 1);
  EXPECT_EQ(record["email"], true);

  // This is well-formed JSON two million arrays deep. A reader that calls itself for each level
  // would run out of stack on it, so the depth has to be refused while reading.
  const std::string deep_in_object =
      R"({"return":1,"a":)" + std::string(2'000'000, '[') + std::string(2'000'000, ']') + "}";
  for (const std::string& not_an_object :
       {std::string(4'000'000, '['), deep_in_object, std::string("[1]"), std::string("\"text\""),
        std::string(R"({"return":1)"), std::string(R"({"return":1} trailing)"), std::string("<html>busy</html>")}) {
    // Only the first 40 characters go into the failure message, as some of these replies are four
    // million long.
    EXPECT_TRUE(online::read_reply(not_an_object).is_discarded()) << not_an_object.substr(0, 40);
  }
}

// The long text stands in the middle of the news, so the update section read after it shows that
// cutting the text does not cut off what follows.
TEST(Replies, TheNewsIsKeptWithItsTextCutTo4KB) {
  const std::string text(400'000, 'x');
  const engine::IniFile kept =
      engine::IniFile::parse(online::read_news_reply("[connect]\nconnect=1\n[news]\navailable=1\nnewstext=é" + text +
                                                     "\n[update]\navailable=0\nversion=2\n[junk]\nk=v\n"));
  EXPECT_EQ(kept.read_real("connect", "connect", 0), 1);
  EXPECT_EQ(kept.read_real("news", "available", 0), 1);
  // The limit counts bytes, unlike the limit on names: "é" takes two of them, which leaves
  // max_news_bytes - 2 for the x's.
  EXPECT_EQ(kept.read_string("news", "newstext", ""), "é" + text.substr(0, online::max_news_bytes - 2));
  EXPECT_EQ(kept.read_string("update", "version", ""), "2");
  EXPECT_FALSE(kept.section_exists("junk"));
}

// The password and the session cross the network only encrypted, unless the player
// allowed otherwise.
TEST(Requests, SecretsGoInTheClearOnlyToThisMachine) {
  game::Profile p;
  p.user_id = "ANA";
  const online::ServerRequest login = online::login_request("ANA", "secret");
  // A request is held back only when three things meet: it carries a password or the session, it
  // would go over plain HTTP to another machine, and the player has not allowed that. The cases
  // change one of these at a time. The logout has an empty body and is still held back, because it
  // carries the session. The recovery for a player called PASSWORD goes out, so the word in a
  // value does not make a request secret.
  struct Case {
    const char* server;
    online::ServerRequest request;
    bool allowed_by_player;
    bool sent;
  } cases[] = {
      {"http://127.0.0.1:8710", login, false, true},
      {"http://localhost:8710", login, false, true},
      {"http://[::1]:8710", online::profile_request(), false, true},
      {"https://203.0.113.7", login, false, true},
      {"http://203.0.113.7:8710", login, false, false},
      {"http://127.0.0.1@203.0.113.7:8710", login, false, false},  // the host is after the "@"
      {"http://games.example.org", online::play_submission("00", "replay"), false, false},
      {"http://games.example.org", online::account_change_request(p, {}), false, false},
      {"http://games.example.org", online::registration_request(p), false, false},
      {"http://games.example.org", online::logout_request(), false, false},
      {"http://203.0.113.7:8710", login, true, true},
      {"http://203.0.113.7:8710", online::ranking_request(), false, true},
      {"http://203.0.113.7:8710", online::record_query("0123456789abcdef0123456789abcdef"), false, true},
      {"http://203.0.113.7:8710", online::board_query("ab", rules::Judging::normal, "ANA"), false, true},
      {"http://203.0.113.7:8710", online::password_recovery_request("a@b.c", "PASSWORD"), false, true},
  };
  for (const Case& c : cases) {
    // New paths for each case, so that one case's permission cannot carry over to the next.
    game::Paths paths;
    paths.server = c.server;
    paths.plain_http_allowed = c.allowed_by_player;
    EXPECT_EQ(online::may_send(paths, c.request), c.sent) << c.server << c.request.path;
  }
}

// The cleaning changes an answer without a message, while the checks return a result that is true
// when the answer will do and otherwise holds the reason shown to the player.
TEST(Answers, AreCleanedAsTheirFieldWants) {
  using online::Answer;
  EXPECT_EQ(online::cleaned("john doe\n", Answer::user_id), "JOHN DOE");
  EXPECT_EQ(online::cleaned("john doe", Answer::user_id_no_spaces), "JOHN_DOE");
  // Both characters of the line end are dropped and the letters on either side join up. Text
  // answers, passwords among them, keep their case.
  EXPECT_EQ(online::cleaned("pa\r\nss", Answer::text), "pass");
  EXPECT_EQ(online::cleaned("ñandú", Answer::user_id), "ñANDú");  // only ASCII letters are raised, as the server does
  EXPECT_EQ(online::cleaned_address(" a#b@c.d "), "ab@c.d");
  EXPECT_TRUE(online::check_user_id("ÑANDÚ_1234"));  // ten characters, more bytes
  EXPECT_EQ(online::check_user_id("ABCDEFGHIJK").reason(), "Only 10 characters are allowed for the user id.");
  EXPECT_TRUE(online::check_new_password("ñandú123"));  // eight characters
  // Seven characters but eight bytes in UTF-8, so counting bytes would wrongly let this password
  // through.
  EXPECT_EQ(online::check_new_password("pässwrd").reason(), "The password needs at least 8 characters.");
  EXPECT_EQ(online::check_address("ana.example.org").reason(), "Please enter a valid email address.");
  // The countries run from 0 to 14 and wrap round at both ends, so a step never leaves that range.
  EXPECT_EQ(online::step_country(0, -1), 14);
  EXPECT_EQ(online::step_country(14, 1), 0);
}

}  // namespace

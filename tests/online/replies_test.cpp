// The server's requests (keys in order, values percent-encoded) and how replies are read.
#include <gtest/gtest.h>

#include "engine/core/ini.hpp"
#include "online/accounts.hpp"
#include "game/server_api.hpp"
#include "game/server_exchange.hpp"

namespace {

using online::Json;

TEST(Requests, KeepTheirKeysInOrderAndEncodeEveryValue) {
  game::Profile p;
  p.user_id = "ANA";
  p.password = "p&ss word";
  p.level = 3;
  p.total_score = 1234567;
  p.grades.sd = 2;
  p.broken_stages = 1;
  const online::SongIdentity song{"Rock & Roll", "The Band", "Ana+Bo", "0123456789abcdef0123456789abcdef"};
  EXPECT_EQ(online::record_submission(song, 987654.0, p),
            "/pm/ranking/submit_record.php?song=Rock%20%26%20Roll&artist=The%20Band&stepmaker=Ana%2BBo"
            "&song_md5=0123456789abcdef0123456789abcdef&score=987654&player=ANA&pass=p%26ss%20word");
  EXPECT_EQ(online::profile_save_request(p),
            "/pm/players/save_game.php?player=ANA&avatar=0&level=3&credit=0&ban=0&score=1234567&xp=0&xp_max=0"
            "&sd=2&sp=0&a=0&b=0&c=0&d=0&f=0&bs=1&pass=p%26ss%20word");
  online::AccountChange change{"NEW", "n=1", "a@b.c", 14};
  EXPECT_EQ(
      online::account_change_request(p, change),
      "/pm/players/update_info.php?player=ANA&nplayer=NEW&country=14&email=a%40b.c&pass=n%3D1&oldpass=p%26ss%20word");
  EXPECT_EQ(online::login_request("ANA", "x"), "/pm/players/login.php?player=ANA&pass=x");
}

TEST(Replies, ReadNumbersWhetherTheyComeAsNumbersOrTexts) {
  const Json reply = Json::parse(R"({"return":"1","email":"a@b.c","level":"7","credit":12,"score":"1500.0",
    "xp":4,"xp_max":"20","sd":"1","sp":2,"a":"x","country":"99999999999","ban":[1]})");
  EXPECT_EQ(online::reply_status(reply), 1);
  game::Profile p;
  online::read_login_profile(reply, p);
  EXPECT_EQ(p.email, "a@b.c");
  EXPECT_EQ(p.level, 7);
  EXPECT_EQ(p.credits, 12);
  EXPECT_EQ(p.total_score, 1500);
  EXPECT_EQ(p.experience_needed, 20);
  EXPECT_EQ(p.grades.sd, 1);
  EXPECT_EQ(p.grades.sp, 2);
  EXPECT_EQ(p.grades.a, 0);  // not a number
  EXPECT_EQ(p.ban, 0);       // wrong type
  EXPECT_GT(p.country, 0);   // held, not overflowed
  // The recovery answers under its own key, and neither key stands for the other.
  const Json recovery = Json::parse(R"({"returne":2})");
  EXPECT_EQ(online::reply_status(recovery, online::StatusKey::password_recovery), 2);
  EXPECT_FALSE(online::reply_status(recovery).has_value());
  EXPECT_FALSE(online::reply_status(reply, online::StatusKey::password_recovery).has_value());
}

TEST(Replies, RankingRowsFollowTheCountAndSurviveWrongTypes) {
  EXPECT_TRUE(online::read_ranking(Json::parse(R"({"PLAYER0":"A"})")).empty());
  EXPECT_TRUE(online::read_ranking(Json::parse(R"({"SIZE":0})")).empty());
  EXPECT_TRUE(online::read_ranking(Json::parse(R"({"SIZE":-5})")).empty());
  EXPECT_EQ(online::read_ranking(Json::parse(R"({"SIZE":1e12})")).size(), 100u);
  const auto rows = online::read_ranking(Json::parse(R"({"SIZE":"2","PLAYER0":"ANA","LEVEL0":"3","COUNTRY0":2,
    "SCORE0":"1200","PLAYER1":5,"LEVEL1":null,"COUNTRY1":"x","SCORE1":{}})"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].user_id, "ANA");
  EXPECT_EQ(rows[0].level, 3);
  EXPECT_EQ(rows[0].country, 2);
  EXPECT_EQ(rows[0].score, 1200);
  EXPECT_EQ(rows[1].user_id, "5");
  EXPECT_EQ(rows[1].level, 0);
  EXPECT_EQ(rows[1].score, 0);
}

// What a hostile server can send reaches the screens as a few short values, or as no JSON.
TEST(Replies, AreCutToWhatTheirFieldsHoldOnTheWayIn) {
  const std::string long_name(100'000, 'N');
  std::string ranking = R"({"SIZE":101,"PLAYER0":")" + long_name + R"(","SCORE0":")" + long_name + R"(")";
  for (int i = 1; i <= 100; ++i) ranking += ",\"PLAYER" + std::to_string(i) + "\":\"P" + std::to_string(i) + "\"";
  ranking += R"(,"PLAYER007":"X","OTHER":")" + long_name + R"(","nested":{"player":")" + long_name + R"("}})";
  const Json rows = online::read_reply(ranking);
  ASSERT_TRUE(rows.is_object());
  EXPECT_EQ(rows["PLAYER0"], "NNNNNNNNNN");
  EXPECT_EQ(rows["SCORE0"].get<std::string>().size(), online::max_value_chars);
  EXPECT_EQ(rows["PLAYER99"], "P99");
  for (const char* dropped : {"PLAYER100", "PLAYER007", "OTHER", "nested", "player"}) {
    EXPECT_FALSE(rows.contains(dropped)) << dropped;
  }
  EXPECT_EQ(online::read_ranking(rows).size(), online::max_ranking_rows);

  // Characters are counted, not bytes; numbers, true, false and null come as they were.
  const Json record = online::read_reply(R"({"return":1,"score":12.5,"player":"ÑANDÚ_12345678","email":true})");
  EXPECT_EQ(record["player"], "ÑANDÚ_1234");
  EXPECT_EQ(record["score"], 12.5);
  EXPECT_EQ(online::reply_status(record), 1);
  EXPECT_EQ(record["email"], true);

  const std::string deep_in_object =
      R"({"return":1,"a":)" + std::string(2'000'000, '[') + std::string(2'000'000, ']') + "}";
  for (const std::string& not_an_object :
       {std::string(4'000'000, '['), deep_in_object, std::string("[1]"), std::string("\"text\""),
        std::string(R"({"return":1)"), std::string(R"({"return":1} trailing)"), std::string("<html>busy</html>")}) {
    EXPECT_TRUE(online::read_reply(not_an_object).is_discarded()) << not_an_object.substr(0, 40);
  }
}

TEST(Replies, TheNewsIsKeptWithItsTextCutTo4KB) {
  const std::string text(400'000, 'x');
  const engine::IniFile kept =
      engine::IniFile::parse(online::read_news_reply("[connect]\nconnect=1\n[news]\navailable=1\nnewstext=é" + text +
                                                     "\n[update]\navailable=0\nversion=2\n[junk]\nk=v\n"));
  EXPECT_EQ(kept.read_real("connect", "connect", 0), 1);
  EXPECT_EQ(kept.read_real("news", "available", 0), 1);
  EXPECT_EQ(kept.read_string("news", "newstext", ""), "é" + text.substr(0, online::max_news_bytes - 2));
  EXPECT_EQ(kept.read_string("update", "version", ""), "2");
  EXPECT_FALSE(kept.section_exists("junk"));
}

// The password crosses the network only encrypted, unless the player allowed otherwise.
TEST(Requests, ThePasswordGoesInTheClearOnlyToThisMachine) {
  game::Profile p;
  p.user_id = "ANA";
  p.password = "secret";
  const std::string login = online::login_request("ANA", "secret");
  struct Case {
    const char* server;
    std::string request;
    bool allowed_by_player;
    bool sent;
  } cases[] = {
      {"http://127.0.0.1:8710", login, false, true},
      {"http://localhost:8710", login, false, true},
      {"http://[::1]:8710", online::profile_save_request(p), false, true},
      {"https://203.0.113.7", login, false, true},
      {"http://203.0.113.7:8710", login, false, false},
      {"http://127.0.0.1@203.0.113.7:8710", login, false, false},  // the host is after the "@"
      {"http://games.example.org", online::record_submission({}, 100, p), false, false},
      {"http://games.example.org", online::account_change_request(p, {}), false, false},
      {"http://games.example.org", online::registration_request(p), false, false},
      {"http://games.example.org", online::profile_save_request(p), false, false},
      {"http://203.0.113.7:8710", login, true, true},
      {"http://203.0.113.7:8710", online::ranking_request(), false, true},
      {"http://203.0.113.7:8710", online::record_query("0123456789abcdef0123456789abcdef"), false, true},
      {"http://203.0.113.7:8710", online::password_recovery_request("a@b.c", "PASSWORD"), false, true},
  };
  for (const Case& c : cases) {
    game::Paths paths;
    paths.server = c.server;
    paths.plain_http_allowed = c.allowed_by_player;
    EXPECT_EQ(online::may_send(paths, c.request), c.sent) << c.server << c.request;
  }
}

TEST(Answers, AreCleanedAsTheirFieldWants) {
  using online::Answer;
  EXPECT_EQ(online::cleaned("john doe\n", Answer::user_id), "JOHN DOE");
  EXPECT_EQ(online::cleaned("john doe", Answer::user_id_no_spaces), "JOHN_DOE");
  EXPECT_EQ(online::cleaned("pa\r\nss", Answer::text), "pass");
  EXPECT_EQ(online::cleaned("ñandú", Answer::user_id), "ñANDú");  // only ASCII letters are raised, as the server does
  EXPECT_EQ(online::cleaned_address(" a#b@c.d "), "ab@c.d");
  EXPECT_FALSE(online::user_id_too_long("ÑANDÚ_1234"));  // ten characters, more bytes
  EXPECT_TRUE(online::user_id_too_long("ABCDEFGHIJK"));
  EXPECT_EQ(online::step_country(0, -1), 14);
  EXPECT_EQ(online::step_country(14, 1), 0);
}

}  // namespace

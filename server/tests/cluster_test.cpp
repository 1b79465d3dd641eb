// The game server as a cluster: three server processes on one PostgreSQL database behind
// Debian's nginx with the deployment's configuration, and SQLite kept to one process.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "play_fixture.hpp"
#include "server_harness.hpp"

namespace pellomira::server::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

class ServerCluster : public ::testing::Test {
 protected:
  static constexpr int processes = 3;

  void SetUp() override {
    auto& cluster = PostgresCluster::instance();
    if (!cluster.unavailable().empty()) GTEST_SKIP() << "PostgreSQL not run: " << cluster.unavailable();
    if (auto why = Balancer::unavailable(); !why.empty()) GTEST_SKIP() << "nginx not run: " << why;
    db_url = cluster.new_database();
    std::filesystem::create_directories(dir.path() / "content");
    std::vector<int> ports;
    for (int k = 0; k < processes; ++k) {
      auto own = dir.path() / ("process-" + std::to_string(k));
      std::filesystem::create_directories(own);
      // As scripts/serve-cluster starts them: nginx is the trusted proxy and their only peer.
      servers.push_back(std::make_unique<ServerProcess>(
          db_url, dir.path() / "content", std::vector<std::string>{"--mail-outbox", (own / "outbox").string()},
          own / "access.log",
          std::vector<std::string>{"--trusted-proxy", "127.0.0.1", "--connections-per-address", "100000"}));
      ports.push_back(servers.back()->port());
    }
    balancer = std::make_unique<Balancer>(ports);
  }

  std::vector<Row> sql(const std::string& statement, const std::vector<Value>& params = {}) {
    return open_connection(db_url)->query(statement, params).rows;
  }

  // Registers the player through nginx and gives the session the registration answered.
  std::string register_player(const std::string& player, const std::string& pass) {
    Reply reply = balancer->post_form("/pm/players/register_player.php",
                                      registration(player, pass, player + "@example.org"), {}, player_address);
    EXPECT_EQ(reply.json["return"], 1) << reply.http_status << " " << reply.body << balancer->errors();
    return reply.json.value("session", "");
  }

  Reply login(ServerProcess& server, const std::string& source, const std::string& player, const std::string& pass) {
    return server.post_form("/pm/players/login.php", {{"player", player}, {"pass", pass}}, {}, source);
  }

  // A play of the song's chart by the bot, sent as a player's own with its file.
  static std::string play_of(const std::string& song, const std::string& play_id) {
    return nlohmann::json{{"play_id", play_id},
                          {"replay", rules::replay_text(play_chart(song, 1, 0, 0))},
                          {"song_file", base64(song)}}
        .dump();
  }

  // The players' own address: on a busy machine 127.0.0.1 may have no source port left.
  const std::string player_address = "127.0.0.9";
  TempDir dir;
  std::string db_url;
  std::vector<std::unique_ptr<ServerProcess>> servers;
  std::unique_ptr<Balancer> balancer;
};

// Each guess that gets a real check is answered "wrong player or password"; the others
// are refused unchecked. A burst at one account gets as many checks spread over the three
// processes as against one of them: from one address (5 free failures), and from sixty
// addresses five guesses each (20 free over every address).
TEST_F(ServerCluster, GuessesSpreadOverTheProcessesGetTheChecksOfOne) {
  struct Burst {
    const char* player;
    int spread_over;  // processes
    std::string (*source)(int guess);
  };
  auto one_address = [](int) { return std::string("127.0.0.2"); };
  auto sixty_addresses_one = [](int guess) { return "127.0.1." + std::to_string(1 + guess / 5); };
  auto sixty_addresses_two = [](int guess) { return "127.0.2." + std::to_string(1 + guess / 5); };
  const Burst bursts[] = {{"ANA", 1, one_address},
                          {"BEN", processes, one_address},
                          {"CAT", 1, sixty_addresses_one},
                          {"DAN", processes, sixty_addresses_two}};
  std::vector<int> checks;
  for (const Burst& burst : bursts) {
    register_player(burst.player, "password1");
    auto replies = all_at_once(300, [&](int guess) {
      return login(*servers[guess % burst.spread_over], burst.source(guess), burst.player,
                   "guess " + std::to_string(guess));
    });
    checks.push_back(count_errors(replies, "wrong player or password"));
    EXPECT_EQ(checks.back() + count_errors(replies, "try again in"), 300) << burst.player;
  }
  EXPECT_EQ(checks[1], checks[0]) << "one address";
  EXPECT_LE(checks[0], 5);
  EXPECT_EQ(checks[3], checks[2]) << "sixty addresses";
  EXPECT_LE(checks[2], 20);
  for (auto& server : servers) {
    EXPECT_EQ(login(*server, player_address, "ANA", "password1").json["return"], 1) << "the owner elsewhere gets in";
  }
}

// Each process keeps the ranking and the pages for a second; a change made through one
// must drop them in the others at once, not when their second is over. Each round starts
// with pages kept from that moment on; a round where the change itself took most of the
// second proves nothing and is made again.
TEST_F(ServerCluster, AChangeThroughOneProcessShowsThroughTheOthersAtOnce) {
  const std::string session = register_player("ANA", "password1");
  auto shows_at_once = [&](const std::string& path, const std::function<Reply(int)>& change,
                           const std::function<bool(const Reply&, int)>& shows) {
    for (int round = 0; round < 5; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // what was kept is gone
      const auto kept = Clock::now();
      for (int k = 1; k < processes; ++k)
        EXPECT_FALSE(shows(servers[k]->get_raw(path, {}, player_address), round)) << path;
      Reply written = change(round);
      EXPECT_EQ(written.json["return"], 1) << written.body;
      if (Clock::now() - kept > std::chrono::milliseconds(600)) continue;
      bool everywhere = false;
      while (!everywhere && Clock::now() - kept < std::chrono::milliseconds(900)) {
        everywhere = true;
        for (int k = 1; k < processes; ++k)
          everywhere = everywhere && shows(servers[k]->get_raw(path, {}, player_address), round);
      }
      return everywhere;
    }
    ADD_FAILURE() << "every change took more than 0.6 s";
    return false;
  };
  // Each round plays a song of its own: the total score rises by the play's score, and the
  // song gets its first record.
  auto song_of = [](const std::string& part, int round) { return tiny_song_titled(part + " " + std::to_string(round)); };
  const std::int64_t play_score = static_cast<std::int64_t>(play_chart(song_of("Ranking", 0), 1, 0, 0).counters.score);
  auto play = [&](const std::string& song) {
    return servers[0]->post("/pm/ranking/submit_play.php", play_of(song, random_play_id()), session,
                            "application/json", player_address);
  };

  EXPECT_TRUE(shows_at_once(
      "/pm/ranking/get_ranking.php", [&](int round) { return play(song_of("Ranking", round)); },
      [&](const Reply& ranking, int round) { return ranking.json["SCORE0"] == (round + 1) * play_score; }))
      << "the game's ranking";
  EXPECT_TRUE(shows_at_once(
      "/", [&](int round) { return play(song_of("Records", round)); },
      [&](const Reply& page, int round) {
        return page.body.find("/songs/" + engine::md5_hex(song_of("Records", round))) != std::string::npos;
      }))
      << "the front page's newest records";
  // A play names its board to the others: each round another player joins one board.
  const std::string board_song = song_of("Board", 0);
  std::vector<std::string> joining;
  for (int round = 0; round < 5; ++round) joining.push_back(register_player("B" + std::to_string(round), "password1"));
  const std::string chart = play(board_song).json.value("chart", "");
  ASSERT_FALSE(chart.empty());
  EXPECT_TRUE(shows_at_once(
      "/pm/ranking/get_board.php?chart=" + chart + "&judging=normal",
      [&](int round) {
        return servers[0]->post("/pm/ranking/submit_play.php", play_of(board_song, random_play_id()), joining[round],
                                "application/json", player_address);
      },
      [&](const Reply& board, int round) { return board.json["count"] == round + 2; }))
      << "a chart's board";
}

// Every process keeps the board and the ranking in memory and changes them in place, from
// its own plays and the others' notices: after plays through all of them (better, worse and
// equal ones, one from outside the ranking into it) each process shows the board and the
// ranking the database holds, ties to the earlier play.
TEST_F(ServerCluster, EveryProcessKeepsTheBoardAndTheRankingInPlaceAsTheDatabaseOrdersThem) {
  const std::string song = tiny_song_titled("In Place");
  std::vector<std::string> players, sessions;
  for (int p = 0; p < 12; ++p) {
    players.push_back("I" + std::to_string(p));
    sessions.push_back(register_player(players.back(), "password1"));
  }
  auto play = [&](int process, int player, int late) {
    const std::string body = nlohmann::json{{"play_id", random_play_id()},
                                            {"replay", rules::replay_text(play_chart(song, 1, 0, 0, late))},
                                            {"song_file", base64(song)}}
                                 .dump();
    Reply reply = servers[process]->post("/pm/ranking/submit_play.php", body, sessions[player], "application/json",
                                         player_address);
    EXPECT_EQ(reply.json["return"], 1) << reply.body;
    return reply.json.value("chart", "");
  };
  const std::string chart = play(0, 0, 0);
  ASSERT_FALSE(chart.empty());
  const std::string path = "/pm/ranking/get_board.php?chart=" + chart + "&judging=normal";
  for (auto& server : servers) {
    ASSERT_EQ(server->get_raw(path, {}, player_address).json["count"], 1);
    ASSERT_EQ(server->get_raw("/pm/ranking/get_ranking.php", {}, player_address).json["SIZE"], 10);
  }

  struct Play {
    int process, player, late;  // late: the frames every step comes late by
  };
  const Play plays[] = {
      {1, 1, 5},   // below the first
      {2, 2, 8},   // below too
      {1, 3, 0},   // equals the first, and goes after it
      {2, 0, 5},   // worse than the player's best: nothing moves
      {0, 2, 0},   // up to a tie with the first two, after them
      {2, 4, 5},   // a tie further down, after the earlier play
      {0, 5, 10},  // at the bottom
      {1, 5, 3},   // up from the bottom
      {2, 11, 0},  // into the ranking, past the last in it
  };
  for (const Play& p : plays) play(p.process, p.player, p.late);

  const auto stored = sql(
      "SELECT p.player, b.score, pl.play_key FROM bests b JOIN players p ON p.id = b.player_id "
      "JOIN plays pl ON pl.id = b.play_id WHERE b.chart = ? AND b.judging = 'normal' "
      "ORDER BY b.score DESC, b.play_id ASC",
      {chart});
  ASSERT_EQ(stored.size(), 7u);
  nlohmann::json expected = nlohmann::json::array();
  for (const Row& row : stored) {
    expected.push_back({{"player", *row[0]}, {"score", std::stoll(*row[1])}, {"play", *row[2]}});
  }
  for (std::size_t k = 0; k < servers.size(); ++k) {
    nlohmann::json shown;
    for (auto until = Clock::now() + std::chrono::seconds(1); Clock::now() < until;) {
      shown = nlohmann::json::array();
      const Reply board = servers[k]->get_raw(path, {}, player_address);
      for (const auto& row : board.json["rows"]) {
        shown.push_back({{"player", row["player"]}, {"score", row["score"]}, {"play", row["play"]}});
      }
      if (shown == expected) break;
    }
    EXPECT_EQ(shown, expected) << "process " << k;
    for (std::size_t place = 0; place < stored.size(); ++place) {
      const Reply own = servers[k]->get_raw(path + "&player=" + *stored[place][0], {}, player_address);
      EXPECT_EQ(own.json["own"]["rank"], place + 1) << "process " << k << ": " << own.body;
      EXPECT_EQ(own.json["count"], stored.size());
    }
  }

  nlohmann::json top = {{"SIZE", 10}};
  const auto ranked = sql("SELECT player, score FROM players ORDER BY score DESC, id ASC LIMIT 10");
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    top["PLAYER" + std::to_string(i)] = *ranked[i][0];
    top["SCORE" + std::to_string(i)] = std::stoll(*ranked[i][1]);
  }
  ASSERT_EQ(top["PLAYER9"], "I8") << top;  // I11 came in, I9 went out
  for (std::size_t k = 0; k < servers.size(); ++k) {
    const nlohmann::json ranking = servers[k]->get_raw("/pm/ranking/get_ranking.php", {}, player_address).json;
    nlohmann::json shown = {{"SIZE", ranking["SIZE"]}};
    for (int i = 0; i < 10; ++i) {
      shown["PLAYER" + std::to_string(i)] = ranking["PLAYER" + std::to_string(i)];
      shown["SCORE" + std::to_string(i)] = ranking["SCORE" + std::to_string(i)];
    }
    EXPECT_EQ(shown, top) << "process " << k;
  }
}

// 1,000 plays of eight players sent through nginx while one process is killed: every
// client sends again what got no answer, with the same play_id, as the game does, until it
// is told the play is stored. Every acknowledged play is in the database, each once, and
// no play sent again was told it was refused.
TEST_F(ServerCluster, AProcessKilledDuringABurstLosesNoAcknowledgedPlayAndStoresNoneTwice) {
  constexpr int players = 8, submissions = 1000;
  std::vector<std::string> sessions;
  for (int p = 0; p < players; ++p) sessions.push_back(register_player("P" + std::to_string(p), "password1"));
  const std::string song = tiny_song_titled("Burst");
  std::vector<std::string> play_ids(submissions);
  for (auto& id : play_ids) id = random_play_id();
  std::atomic<int> acknowledged = 0, refused = 0;
  std::mutex mutex;
  std::vector<std::string> refusals;
  std::vector<std::thread> clients;
  for (int p = 0; p < players; ++p) {
    clients.emplace_back([&, p] {
      const std::string source = "127.0.3." + std::to_string(p + 1);
      for (int i = p; i < submissions; i += players) {
        const std::string body = play_of(song, play_ids[i]);
        const auto give_up = Clock::now() + std::chrono::seconds(30);
        for (;;) {
          Reply reply = balancer->post("/pm/ranking/submit_play.php", body, sessions[p], "application/json", source);
          if (reply.http_status == 200 && reply.json["return"] == 1) {
            ++acknowledged;
            break;
          }
          if (reply.http_status == 200) {
            std::lock_guard lock(mutex);
            if (refusals.size() < 3) refusals.push_back(reply.body);
            ++refused;
            break;
          }
          // No answer, a full judging queue, or nginx found no process that answered: the
          // game sends it again.
          if (Clock::now() > give_up) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
    });
  }
  for (auto until = Clock::now() + std::chrono::seconds(60); acknowledged < submissions / 4 && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  servers[1]->kill_hard();
  for (auto& client : clients) client.join();

  EXPECT_EQ(acknowledged, submissions);
  EXPECT_EQ(refused, 0) << "a stored play sent again is answered as stored: " << ::testing::PrintToString(refusals);
  auto stored = sql("SELECT g.play_key, p.player FROM plays g JOIN players p ON p.id = g.player_id");
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(submissions));
  std::map<std::string, int> submission_of;
  for (int i = 0; i < submissions; ++i) submission_of[play_ids[i]] = i;
  std::vector<int> seen(submissions, 0);
  for (const Row& row : stored) {
    auto found = submission_of.find(*row[0]);
    ASSERT_NE(found, submission_of.end()) << *row[0];
    ++seen[found->second];
    EXPECT_EQ(*row[1], "P" + std::to_string(found->second % players));
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), submissions);
  EXPECT_EQ(balancer->errors().find(sessions[0]), std::string::npos) << "nginx logs no session";
  EXPECT_EQ(servers[1]->running(), false);
  EXPECT_EQ(balancer->get("/pm/ranking/get_ranking.php", {}, player_address).http_status, 200)
      << "the others still answer";
}

TEST(SqliteServer, ASecondProcessOnTheSameFileRefusesToStartAndSaysWhy) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "content");
  const std::string db = "sqlite:" + (dir.path() / "server.db").string();
  const std::vector<std::string> mail = {"--mail-outbox", (dir.path() / "outbox").string()};
  auto first = std::make_unique<ServerProcess>(db, dir.path() / "content", mail, dir.path() / "access.log");
  auto [code, output] = run_server_to_end({"--listen", "127.0.0.1:1", "--db", db, "--content", dir.path().string()});
  EXPECT_EQ(code, 1);
  EXPECT_NE(output.find("another pellomira-server already serves the SQLite database"), std::string::npos) << output;
  EXPECT_NE(output.find("PostgreSQL"), std::string::npos) << output;
  EXPECT_TRUE(first->running());
  first->kill_hard();
  ServerProcess after_a_kill(db, dir.path() / "content", mail, dir.path() / "access.log");
  EXPECT_EQ(after_a_kill.get("/pm/ranking/get_ranking.php").json["SIZE"], 0);
}

}  // namespace
}  // namespace pellomira::server::testing

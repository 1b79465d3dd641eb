// The server's web pages as a visitor sees them: the real server on loopback, filled
// through the game's own requests, each page loaded in headless Chromium (the DOM after
// loading, and screenshots at a desktop and a phone width).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "chart/chart_identity.hpp"
#include "engine/core/files.hpp"
#include "engine/core/md5.hpp"
#include "play_fixture.hpp"
#include "server_harness.hpp"
#include "service/service_replies.hpp"

namespace pellomira::server::testing {
namespace {

// The fixture checks for this path before each test and skips the test when nothing is there, so a
// machine without Chromium reports skips and not failures.
const std::filesystem::path chromium_binary = "/usr/bin/chromium";
const std::filesystem::path built_content = PELLOMIRA_CONTENT_OUT;
const std::filesystem::path screenshots = PELLOMIRA_WEB_SCREENSHOTS;

// Holds the five characters HTML has entities for, so a page that escapes only some of them gives
// the title back changed. It starts with '<', which sorts before letters, so it is also expected
// as the first title on the song list.
constexpr const char* hostile_song = "<script>alert(1)</script> & \"Quotes\" 'n' more";
const std::string hostile_song_digest = "00000000000000000000000000000bad";
const std::string other_song_digest = "0123456789abcdef0123456789abcdef";
// Numbers 48, 49 and 50 share the title "Mid Song 48". With the hostile title in front, page one
// of the song list ends with number 48, and 49, 50 and "Zebra Crossing" make up page two: 50 + 3
// rows.
constexpr int filler_songs = 51;

// Two players with equal totals, registered first; then the crowd, whose totals fall
// with their number; two of them with HTML in their user id.
struct Player {
  std::string id;
  std::int64_t score, level, country;
};
// The totals put the two equal players on either side of the ranking's page border. The crowd
// falls from 2.000.000 by 25.000 each, so i = 48 has 800.000 and i = 49 has 775.000; 49 players
// stand above 777.000, and TIE1 is number 50 and TIE2 number 51. The hostile ids, i = 30 and i =
// 40, come out at ranks 31 and 41, both on page one.
std::vector<Player> players() {
  std::vector<Player> list = {{"TIE1", 777'000, 5, 3}, {"TIE2", 777'000, 6, 4}};
  for (int i = 0; i < 54; ++i) {
    std::string id = i == 30 ? "<script>" : i == 40 ? "Q\"&'<>" : "P" + std::to_string(100 + i);
    list.push_back({id, 2'000'000 - 25'000 * i, 1 + i % 60, i == 30 ? 5 : i % 15});
  }
  return list;
}
// The players table holds ids in upper case, so direct queries and comparisons with a page's names
// go through this. It changes ASCII letters only; digits, quotes and brackets stay as they are.
std::string upper(std::string id) {
  for (char& c : id) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return id;
}
// Computed from the id alone, so registration and the later login in the same run arrive at the
// same password without storing it.
std::string password_of(const std::string& id) { return "password-" + std::to_string(std::hash<std::string>{}(id) % 1000); }

// The text of the DOM as HTML writes it, entities read back.
std::string unescaped(std::string text) {
  // The ampersand has to come last. "&amp;lt;" stands for the text "&lt;"; were "&amp;" replaced
  // first, the following step would turn it into "<".
  static const std::vector<std::pair<std::string, std::string>> entities = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities) {
    // The search goes on behind the character just put in, so a replaced "&" is not read again
    // together with what follows: "&amp;amp;" becomes "&amp;", not "&".
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + plain.size()))
      text.replace(at, entity.size(), plain);
  }
  return text;
}

// The matches point into the text and copy nothing, so the string passed in must outlive them and
// stay unchanged. Keep the page in a variable while its matches are used, or copy the groups out
// as the row readers do.
std::vector<std::smatch> all_matches(const std::string& text, const std::string& pattern) {
  std::regex expression(pattern);
  return {std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator()};
}

// One server per database engine, filled once for every test of that engine.
struct Site {
  // The directory is declared before the server, so it is destroyed after it: the server's
  // database and log files may lie in there while it runs.
  TempDir dir;
  std::string db_url;
  std::unique_ptr<ServerProcess> server;
  std::string tune_digest;  // the first original tune's
  std::string board_chart;  // the identity of its first single chart
  // Keyed by the id as registered, "<script>" and not "<SCRIPT>". A play with the hard judging is
  // entered at double its counted score.
  std::map<std::string, std::int64_t> board_scores;  // the board plays' scores by player

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server->port()) + path; }
};

// The board of the first tune's first single chart: four verified plays, one of them with
// the hard judging. Who plays it, how many frames late each press is, and the judging.
struct BoardPlay {
  std::string player;
  // More frames late means a lower score, which is how the normal board gets its expected order:
  // 0, then 6, then 10.
  int late;
  rules::Judging judging;
};
const std::vector<BoardPlay> board_plays = {{"TIE1", 0, rules::Judging::normal},
                                            {"P100", 6, rules::Judging::normal},
                                            {"<script>", 10, rules::Judging::normal},
                                            {"TIE2", 0, rules::Judging::hard}};

// The order matters: accounts first, then records, which look up their player's row, then the
// judged plays, which need a login, and last the progress of those who played.
void fill(Site& site) {
  auto& server = *site.server;
  // Progress comes only from plays the server judged; a crowd of players with these
  // totals would take thousands of plays, so their progress is written as plays leave it.
  auto set_progress = [&](const Player& p) {
    // Each call opens a connection of its own, so the registering threads share none. The fixed
    // numbers are what the player page's test looks for: 300 of 1.200 experience, grade counts 1
    // to 7 and 8 failed stages.
    open_connection(site.db_url)
        ->query("UPDATE players SET level = ?, score = ?, xp = 300, xp_max = 1200, sd = 1, sp = 2, a = 3, b = 4, "
                "c = 5, d = 6, f = 7, bs = 8 WHERE player = ?",
                {p.level, p.score, upper(p.id)});
  };
  auto add = [&](const Player& p) {
    const std::string pass = password_of(p.id);
    // Each player registers from a loopback address of its own, as players do from their
    // homes: one address may make only a few accounts an hour.
    const std::string home = "127.0.1." + std::to_string(1 + std::hash<std::string>{}(p.id) % 250);
    auto made = server.get_raw("/pm/players/register_player.php" +
                                   query_string({{"name", "N"},
                                                 {"lastname", "L"},
                                                 {"player", p.id},
                                                 {"pass", pass},
                                                 {"email", std::to_string(std::hash<std::string>{}(p.id)) + "@example.org"},
                                                 {"country", std::to_string(p.country)},
                                                 {"avatar", "0"}}),
                               {}, home);
    // An ASSERT in a lambda leaves only the lambda. A failed registration is reported and that
    // player's progress is not written, but the rest of the crowd still registers.
    ASSERT_EQ(made.json["return"], 1) << p.id << ": " << made.body;
    set_progress(p);
  };
  auto list = players();
  // One after the other and before the threads start, because account age decides between equal
  // totals: TIE1 must be the older account to rank above TIE2.
  add(list[0]);
  add(list[1]);
  // The hashing is the slow part and the server does one per core: register in parallel.
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < 8; ++w) {
    // The worker number is captured by value, since the loop changes it while the threads run.
    // Worker 0 takes entries 2, 10, 18 and so on, worker 7 takes 9, 17, 25, so each entry after
    // the first two is registered exactly once.
    workers.emplace_back([&, w] {
      for (std::size_t i = 2 + w; i < list.size(); i += 8) add(list[i]);
    });
  }
  for (auto& worker : workers) worker.join();

  // The records of songs nobody has the file of, as plays of them left them.
  auto submit = [&](const std::string& digest, const std::string& song, std::int64_t score, const std::string& id) {
    open_connection(site.db_url)
        ->query("INSERT INTO records (song_md5, score, player_id, song, artist, stepmaker, submitted_at) "
                "SELECT ?, ?, id, ?, 'The Band', 'Maker', ? FROM players WHERE player = ?",
                {digest, score, song, now_seconds(), upper(id)});
  };
  // Enough songs for a second page of them, three of the same title across its start;
  // their digests sort after the others', so that among records of the same second they
  // come last and the newest list keeps the three below. Each worker sends as a player of
  // its own: one account's checks run one at a time, and a pile of them behind each other
  // is refused as a crowd.
  workers.clear();
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&, w] {
      for (int i = w; i < filler_songs; i += 8) {
        char digest[40];
        std::snprintf(digest, sizeof digest, "ffffffffffffffffffffffffffff%04d", i);
        // Two digits keep the titles in number order when they are sorted as text: "Mid Song 09"
        // comes before "Mid Song 10".
        char title[32];
        std::snprintf(title, sizeof title, "Mid Song %02d", std::min(i, 48));
        submit(digest, title, 1000 + i, "P" + std::to_string(100 + w));
      }
    });
  }
  for (auto& worker : workers) worker.join();
  // These run after the workers have joined, so no filler record is newer. The player "<script>"
  // gets exactly two of them, the tune and the hostile title, and those are the whole list
  // expected on that player's page.
  submit(other_song_digest, "Zebra Crossing", 400'000, "P100");
  submit(site.tune_digest, "Hexa Sunrise", 950'000, "<script>");
  submit(hostile_song_digest, hostile_song, 812'345, "<script>");

  // A file that can't be read gives an empty text, and the lookup of the first single chart then
  // has to find one or it throws; the tune must keep a single chart for the board tests to work at
  // all.
  const std::string tune = engine::read_file(PELLOMIRA_CONTENT_DIR "/packs/PM001/Hexa Sunrise.ssc").value_or("");
  const chart::SongHeader song = chart::read_song_header(tune, "song.ssc", site.tune_digest);
  site.board_chart = chart::chart_identity(tune, song.single_locators.at(0), 1);
  for (const BoardPlay& play : board_plays) {
    auto login = server.post_form("/pm/players/login.php", {{"player", play.player}, {"pass", password_of(play.player)}});
    ASSERT_EQ(login.json["return"], 1) << login.body;
    const rules::Replay replay = play_chart(tune, 1, 0, 0, play.late, play.judging);
    // The session from the login goes with the play and decides whose it is; the replay itself
    // names no player here.
    auto stored = server.post("/pm/ranking/submit_play.php",
                              nlohmann::json{{"play_id", random_play_id()}, {"replay", rules::replay_text(replay)}}.dump(),
                              login.json["session"], "application/json");
    ASSERT_EQ(stored.json["return"], 1) << stored.body;
    // Widened to 64 bits before the doubling, so the product can't overflow the counter's own
    // type.
    site.board_scores[play.player] = static_cast<std::int64_t>(replay.counters.score) *
                                     (play.judging == rules::Judging::hard ? 2 : 1);
  }
  for (const Player& p : players()) {
    // The judged plays count towards progress, which would move these four away from the totals
    // the ranking is checked against, so their filled-in progress is written a second time.
    if (site.board_scores.contains(p.id)) set_progress(p);
  }
}

class WebPages : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(chromium_binary)) GTEST_SKIP() << "no " << chromium_binary << " (scripts/bootstrap)";
    // A reference into the map, so what is built here stays for the engine's later tests. When no
    // database can be had, the entry remains without a server, and later tests skip at the check
    // below instead of trying again.
    auto& known = sites()[GetParam()];
    if (!known) {
      known = std::make_unique<Site>();
      std::string skipped;
      known->db_url = test_database(GetParam(), known->dir.path(), skipped);
      if (known->db_url.empty()) GTEST_SKIP() << skipped;
      known->tune_digest = *engine::md5_file(PELLOMIRA_CONTENT_DIR "/packs/PM001/Hexa Sunrise.ssc");
      // The crowd registers with the old form, which can come from addresses of its own.
      known->server = std::make_unique<ServerProcess>(
          known->db_url, built_content, std::vector<std::string>{"--mail-outbox", (known->dir.path() / "out").string()},
          known->dir.path() / "access.log", std::vector<std::string>{"--accept-password-queries"});
      // Needs the server already running, since registration, login and the plays go through its
      // requests. Tests share the result, so whatever a test adds to the database stays for those
      // after it.
      fill(*known);
    }
    if (!known->server) GTEST_SKIP();
    site = known.get();
  }

  static std::map<std::string, std::unique_ptr<Site>>& sites() {
    // Lives until the process ends, so each engine's server keeps running between tests; the
    // fixture only borrows a pointer to its Site.
    static std::map<std::string, std::unique_ptr<Site>> all;
    return all;
  }

  std::vector<std::string> chromium(const std::vector<std::string>& extra, const std::string& path) {
    // A fresh profile for each run, so no cache or cookie from an earlier page can affect this
    // one. It is a member and not a local because the directory must still exist while the
    // returned command runs; the next call replaces it.
    profile = std::make_unique<TempDir>();
    std::vector<std::string> command = {chromium_binary.string(),
                                        "--headless",
                                        "--disable-gpu",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--hide-scrollbars",
                                        // Lets the pictures and fonts arrive before the page is taken.
                                        "--virtual-time-budget=5000",
                                        "--user-data-dir=" + profile->path().string()};
    if (::geteuid() == 0) command.push_back("--no-sandbox");  // Chromium's sandbox refuses root
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back(site->url(path));
    return command;
  }

  // The page's DOM once Chromium has loaded it.
  std::string dom(const std::string& path) {
    // Only standard output is taken as the page; the browser's messages go to a file. The checks
    // below don't stop the test, so a caller gets whatever was printed, even if it is cut short.
    auto [code, output] = run_to_end(chromium({"--dump-dom"}, path), std::chrono::seconds(60), profile_errors());
    EXPECT_EQ(code, 0) << path;
    EXPECT_NE(output.find("</html>"), std::string::npos) << path << ": " << output.substr(0, 400);
    return output;
  }

  // Writes screenshots/NAME-WIDTH.png and checks that it is a PNG of that size.
  void screenshot(const std::string& path, const std::string& name, int width, int height) {
    std::filesystem::create_directories(screenshots);
    // The engine's name comes first in the file name, so the two runs don't overwrite each other's
    // pictures.
    auto file = screenshots / (GetParam() + "-" + name + "-" + std::to_string(width) + ".png");
    // Without this a picture left by an earlier run would pass the checks below when Chromium
    // writes none.
    std::filesystem::remove(file);
    auto size = std::to_string(width) + "," + std::to_string(height);
    auto [code, output] = run_to_end(chromium({"--screenshot=" + file.string(), "--window-size=" + size}, path),
                                     std::chrono::seconds(60), profile_errors());
    ASSERT_EQ(code, 0) << output;
    std::ifstream in(file, std::ios::binary);
    // Starts as zeros, so a missing or short file fails the signature check or the size checks
    // instead of reading past the end.
    std::string header(24, '\0');
    in.read(header.data(), 24);
    ASSERT_EQ(header.substr(1, 3), "PNG") << file;
    // A PNG begins with an 8-byte signature, then the IHDR chunk's length and name, so its width
    // stands at byte 16 and its height at byte 20, high byte first. A width of 390 is 00 00 01 86:
    // 256 + 134. The casts matter where char is signed, as 0x86 would otherwise turn negative and
    // spoil the sum.
    auto big_endian = [&](int at) {
      return (static_cast<unsigned char>(header[at]) << 24) | (static_cast<unsigned char>(header[at + 1]) << 16) |
             (static_cast<unsigned char>(header[at + 2]) << 8) | static_cast<unsigned char>(header[at + 3]);
    };
    EXPECT_EQ(big_endian(16), width) << file;
    EXPECT_EQ(big_endian(20), height) << file;
  }

  // Chromium reports on stderr what a visitor never sees (its own start-up); kept apart.
  std::filesystem::path profile_errors() const { return scratch.path() / "chromium-errors.txt"; }

  Site* site = nullptr;
  TempDir scratch;
  std::unique_ptr<TempDir> profile;
};

struct RankingRow {
  int rank;
  int country;
  std::string href, player;
  int level;
  // Kept as the page writes it, with points between the thousands, so that the grouping is checked
  // too.
  std::string score;
};

std::vector<RankingRow> ranking_rows(const std::string& dom) {
  std::vector<RankingRow> rows;
  // A row that differs from this markup in any way is left out rather than reported, so a change
  // to the table shows up as a wrong number of rows. Names and links are unescaped, because the
  // dumped DOM has entities in both.
  for (const auto& m : all_matches(dom, "<td class=\"rank\">(\\d+)</td><td class=\"name\"><span class=\"flag "
                                        "flag-(\\d+)\"[^>]*></span><a class=\"player\" href=\"([^\"]*)\">([^<]*)</a>"
                                        "</td><td class=\"level\">Lv. (\\d+)</td><td class=\"score\">([\\d.]+)</td>")) {
    rows.push_back({std::stoi(m[1]), std::stoi(m[2]), unescaped(m[3]), unescaped(m[4]), std::stoi(m[5]), m[6]});
  }
  return rows;
}

// Puts a point wherever the digits still to come are a multiple of three: in "1200" three remain
// before the 2, giving "1.200", while "777" gets none. For n of zero or more, as a minus sign
// would be counted as a digit.
std::string grouped(std::int64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

// The ranking as the players were filled in: by total, equal totals by account age.
std::vector<Player> expected_ranking() {
  auto list = players();
  // Must be the stable sort: equal totals keep the list's order, which is the order of
  // registration, so TIE1 stays ahead of TIE2.
  std::stable_sort(list.begin(), list.end(), [](const Player& a, const Player& b) { return a.score > b.score; });
  return list;
}

TEST_P(WebPages, TheRankingListsFiftyPlayersAPageInOrderWithFlagsAndLinksToEach) {
  const auto expected = expected_ranking();
  std::string first = dom("/ranking");
  auto rows = ranking_rows(first);
  ASSERT_EQ(rows.size(), 50u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].rank, static_cast<int>(i + 1));
    EXPECT_EQ(rows[i].player, upper(expected[i].id));
    EXPECT_EQ(rows[i].score, grouped(expected[i].score));
    EXPECT_EQ(rows[i].level, expected[i].level);
    EXPECT_EQ(rows[i].country, expected[i].country);
  }
  EXPECT_NE(first.find("Page 1 of 2"), std::string::npos);
  auto next = all_matches(first, "<a rel=\"next\" href=\"([^\"]*)\">");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0][1], "/ranking?page=2");

  auto second = ranking_rows(dom(next[0][1]));
  // 56 players leave six for page two, and it begins with TIE2, whose equal, TIE1, closes page
  // one.
  ASSERT_EQ(second.size(), expected.size() - 50);
  EXPECT_EQ(second.front().rank, 51);
  EXPECT_EQ(second.back().player, upper(expected.back().id));

  // The hostile user ids are text, and their links lead to their own pages.
  for (const std::string id : {"<script>", "Q\"&'<>"}) {
    // Searching page one's rows is enough, as both ids rank above 50. The link is taken from the
    // row and not built here, so its encoding is tested along with the page.
    auto row = std::find_if(rows.begin(), rows.end(), [&](const RankingRow& r) { return r.player == upper(id); });
    ASSERT_NE(row, rows.end()) << id;
    std::string page = dom(row->href);
    auto heading = all_matches(page, "<h1>([^<]*)</h1>");
    ASSERT_EQ(heading.size(), 1u) << row->href;
    EXPECT_EQ(unescaped(heading[0][1]), upper(id));
    // The parser writes element names in lower case, so a name taken as markup would show here as
    // "<script" even though the server prints "<SCRIPT>". Escaped, it stands in the DOM as
    // "&lt;SCRIPT&gt;" and doesn't match.
    EXPECT_EQ(page.find("<script"), std::string::npos) << "no script element came from a name";
  }
}

TEST_P(WebPages, APlayersPageShowsTheProgressTheGameSavedAndTheRecordsHeld) {
  // Asked for in lower case although the id is stored in upper case, so this also checks that case
  // doesn't matter in the address.
  std::string page = dom("/players/%3Cscript%3E");
  const auto expected = expected_ranking();
  auto place = std::find_if(expected.begin(), expected.end(), [](const Player& p) { return p.id == "<script>"; });
  const std::string stats = unescaped(page);
  // Position 30 in the sorted list, so the page must say "#31", with a total of 1.250.000 and
  // level 31.
  EXPECT_NE(stats.find("<dt>Rank</dt><dd>#" + std::to_string(place - expected.begin() + 1) + "</dd>"),
            std::string::npos);
  EXPECT_NE(stats.find("<dt>Total score</dt><dd>" + grouped(place->score) + "</dd>"), std::string::npos);
  EXPECT_NE(stats.find("<dt>Level</dt><dd>" + std::to_string(place->level) + "</dd>"), std::string::npos);
  EXPECT_NE(stats.find("<dt>Experience</dt><dd>300 / 1.200"), std::string::npos);
  EXPECT_NE(stats.find("Mexico"), std::string::npos) << "country 5";
  std::vector<std::string> grades;
  for (const auto& m : all_matches(page, "<span class=\"grade\">(\\w+)</span><span class=\"count\">(\\d+)</span>"))
    grades.push_back(std::string(m[1]) + "=" + std::string(m[2]));
  EXPECT_EQ(grades, (std::vector<std::string>{"SD=1", "SP=2", "A=3", "B=4", "C=5", "D=6", "F=7"}));
  EXPECT_NE(page.find("Stages failed: 8"), std::string::npos);

  // Each linking to its song (both were set within the same second: their order is open).
  std::map<std::string, std::string> records;
  for (const auto& m : all_matches(page, "<a class=\"song\" href=\"/songs/([0-9a-f]{32})\">([^<]*)</a>"))
    records[m[1]] = unescaped(m[2]);
  EXPECT_EQ(records, (std::map<std::string, std::string>{{hostile_song_digest, hostile_song},
                                                         {site->tune_digest, "Hexa Sunrise"}}));
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST_P(WebPages, TheFrontPageShowsTheNewsTheTopTenAndTheNewestRecords) {
  std::string page = dom("/");
  EXPECT_NE(page.find("Seven original tunes are waiting for you"), std::string::npos) << "the news notice";
  auto top = ranking_rows(page);
  const auto expected = expected_ranking();
  ASSERT_EQ(top.size(), 10u);
  for (std::size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i].player, upper(expected[i].id)) << i;
  std::set<std::string> newest;
  for (const auto& m : all_matches(page, "<a class=\"song\" href=\"/songs/([0-9a-f]{32})\">")) newest.insert(m[1]);
  for (const auto& digest : {hostile_song_digest, site->tune_digest, other_song_digest})
    EXPECT_TRUE(newest.count(digest)) << digest;
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("<form class=\"search\" action=\"/search\""), std::string::npos);

  std::string found = unescaped(dom("/search?q=p10"));
  for (int i = 0; i < 10; ++i) EXPECT_NE(found.find(">P" + std::to_string(100 + i) + "</a>"), std::string::npos) << i;
  // P110 is registered, but "p10" does not occur in its id, so this shows that the search returns
  // matches and not simply the whole crowd.
  EXPECT_EQ(found.find(">P110</a>"), std::string::npos) << "P110 has not filled in the crowd";
  EXPECT_NE(unescaped(dom("/search?q=zebra")).find(">Zebra Crossing</a>"), std::string::npos);
  EXPECT_NE(unescaped(dom("/search?q=sunrise")).find(">Hexa Sunrise</a>"), std::string::npos);
}

TEST_P(WebPages, TheSongsAreTheSevenTunesWithTheirChartsAndTheSongsOfRecords) {
  std::string list = dom("/songs");
  auto tunes = all_matches(list, "<li><a href=\"/songs/([0-9a-f]{32})\"><img class=\"banner\" src=\"([^\"]*)\"");
  ASSERT_EQ(tunes.size(), 7u);
  EXPECT_EQ(tunes[0][1], site->tune_digest);
  auto banner = site->server->get(tunes[0][2]);
  EXPECT_EQ(banner.http_status, 200);
  EXPECT_EQ(banner.body.substr(1, 3), "PNG");
  // Songs of records other than the tunes, by title, 50 a page: every one once, in order,
  // also the three of one title that the pages' border falls between.
  std::vector<std::pair<std::string, std::string>> others;  // title, digest
  std::string page = list;
  for (int pages = 1;; ++pages) {
    // Ends the loop if the "next" links never stop. Two pages are expected; a third would also
    // fail the row counts.
    ASSERT_LE(pages, 3);
    auto rows = all_matches(page, "<td class=\"name\"><a class=\"song\" href=\"/songs/([0-9a-f]{32})\">([^<]*)</a>");
    EXPECT_EQ(rows.size(), pages == 1 ? 50u : 3u);
    for (const auto& row : rows) others.emplace_back(unescaped(row[2]), row[1]);
    EXPECT_EQ(page.find("<script"), std::string::npos) << "the hostile title is text";
    auto next = all_matches(page, "<a rel=\"next\" href=\"([^\"]*)\">");
    if (next.empty()) break;
    // The link comes out of the DOM with its entities and must be read back before use. The new
    // page replaces the text that the rows and the link point into, which is why the titles and
    // digests were copied out first.
    page = dom(unescaped(next[0][1]));
  }
  ASSERT_EQ(others.size(), 53u);
  EXPECT_EQ(others.front().first, hostile_song);
  EXPECT_EQ(others.back().first, "Zebra Crossing");
  // Compares title and then digest, so the three songs of one title must also be in digest order,
  // including across the page border.
  EXPECT_TRUE(std::is_sorted(others.begin(), others.end()));
  EXPECT_EQ(std::count_if(others.begin(), others.end(), [](const auto& o) { return o.first == "Mid Song 48"; }), 3);

  std::string tune = dom("/songs/" + site->tune_digest);
  EXPECT_NE(tune.find("<h1>Hexa Sunrise</h1>"), std::string::npos);
  EXPECT_NE(unescaped(tune).find("950.000</span> by <a class=\"player\" href=\"/players/%3CSCRIPT%3E\">"),
            std::string::npos);
  auto charts = all_matches(tune, "<span class=\"hex (single|double)\">([^<]*)</span>(Single|Double)</a></td>"
                                  "<td class=\"notes\">([\\d.]+)</td><td class=\"length\">(\\d+):(\\d\\d)</td>");
  ASSERT_GE(charts.size(), 2u);
  EXPECT_EQ(charts.front()[1], "single");
  EXPECT_EQ(charts.back()[1], "double");
  // Groups 5 and 6 are minutes and seconds, so "1:35" is 95. The points are taken out of the note
  // count first, because stoi stops at one and would read "1.234" as 1.
  for (const auto& chart : charts) {
    int seconds = std::stoi(chart[5]) * 60 + std::stoi(chart[6]);
    EXPECT_GT(seconds, 60) << "every tune runs well over a minute";
    EXPECT_LT(seconds, 240);
    EXPECT_GT(std::stoi(std::regex_replace(std::string(chart[4]), std::regex("\\."), "")), 20);
  }

  // No tune file belongs to this digest; the title and the step maker can only come from the
  // record.
  std::string played = dom("/songs/" + other_song_digest);
  EXPECT_NE(played.find("<h1>Zebra Crossing</h1>"), std::string::npos);
  EXPECT_NE(played.find("Steps by Maker"), std::string::npos);
}

TEST_P(WebPages, UnknownIdsAreNotFoundAndBadPageNumbersAreRefusedInTheSameLook) {
  struct Case {
    std::string path;
    int status;
    std::string heading;
  };
  // A well-formed request for something that isn't there is a 404, one that can't be read is a
  // 400: page 3 of two pages against page 0, or a digest no song has against the word "Zebra". The
  // digest of f's belongs to no filler song, since those end in four decimal digits.
  const std::vector<Case> cases = {
      {"/players/NOBODY", 404, "Player not found"},
      {"/players/%3Cb%3Ex", 404, "Player not found"},
      {"/songs/ffffffffffffffffffffffffffffffff", 404, "Song not found"},
      {"/songs/not-a-digest", 404, "Not found"},
      {"/ranking?page=3", 404, "No such page"},
      {"/ranking?page=0", 400, "Bad page number"},
      {"/ranking?page=-1", 400, "Bad page number"},
      {"/ranking?page=2.5", 400, "Bad page number"},
      {"/ranking?page=two", 400, "Bad page number"},
      {"/ranking?page=1&page=2", 400, "Bad page number"},
      {"/songs?after=eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee", 404, "No such page"},
      {"/songs?after=Zebra", 400, "Bad page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Asked for twice: directly for the status and headers, which the dumped DOM doesn't contain,
    // and then through Chromium for the content.
    auto reply = site->server->get(c.path);
    EXPECT_EQ(reply.http_status, c.status);
    EXPECT_EQ(reply.headers.find("Content-Type")->second, "text/html; charset=utf-8");
    std::string page = dom(c.path);
    EXPECT_NE(page.find("<h1>" + c.heading + "</h1>"), std::string::npos);
    EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"/web/style.css\">"), std::string::npos);
  }
  EXPECT_NE(dom("/players/%3Cb%3Ex").find("&lt;B&gt;X"), std::string::npos) << "the id asked for, as text";
}

TEST_P(WebPages, PagesAllowNoScriptAndAnswerTheirETagWith304) {
  const std::vector<std::string> paths = {"/",           "/ranking",       "/players/P100",  "/songs",
                                         "/search?q=a", "/web/style.css", "/players/NOBODY", "/songs/" + other_song_digest};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto reply = site->server->get(path);
    const auto& policy = reply.headers.find("Content-Security-Policy");
    ASSERT_NE(policy, reply.headers.end());
    EXPECT_NE(policy->second.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(policy->second.find("script-src"), std::string::npos) << "so scripts fall under default-src 'none'";
    // The unknown player's page is a 404 and has only its policy checked; the ETag part is for
    // pages that were found.
    if (reply.http_status != 200) continue;
    auto etag = reply.headers.find("ETag");
    ASSERT_NE(etag, reply.headers.end());
    // The header may list several tags, and one match among them is enough for a 304 with no body.
    // The request after it, with the other tag alone, must get the full page.
    auto again = site->server->get_raw(path, {{"If-None-Match", "\"other\", " + etag->second}});
    EXPECT_EQ(again.http_status, 304);
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(site->server->get_raw(path, {{"If-None-Match", "\"other\""}}).http_status, 200);
  }
}

TEST_P(WebPages, ANewRecordShowsWithinASecondOrSo) {
  const std::string digest = "abcdefabcdefabcdefabcdefabcdef01";
  // This first request matters: it leaves a 404 in the server's cache. The record is then written
  // straight to the database, so the server isn't told of it and can show it only once the cached
  // answer has run out.
  auto before = site->server->get("/songs/" + digest);
  EXPECT_EQ(before.http_status, 404);
  // The submission time of 1 makes it the oldest record, which keeps it off the newest list. The
  // song itself stays in the shared database, so this test has to run after the one that counts 53
  // songs in the list.
  open_connection(site->db_url)
      ->query("INSERT INTO records (song_md5, score, player_id, song, artist, stepmaker, submitted_at) "
              "SELECT ?, 1234, id, 'Late Arrival', 'A', 'M', 1 FROM players WHERE player = 'P101'",
              {digest});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline && (status = site->server->get("/songs/" + digest).http_status) != 200)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(status, 200) << "the cached 404 must not outlive its second";
}

TEST_P(WebPages, AChartsBoardsListTheBestPlaysWithTheirReplaysAndLeadToThePlayers) {
  const std::string page = dom("/charts/" + site->board_chart);
  // The inner group stops at the first "</section>", so one board can't swallow the next. A dot
  // doesn't match a line break here, so each section must stand on a single line of the DOM.
  const auto sections = all_matches(page, "<h2>(Normal|Hard) judging</h2>((?:(?!</section>).)*)</section>");
  ASSERT_EQ(sections.size(), 2u) << page.substr(0, 2000);
  struct Shown {
    std::string player, score, grade, replay;
  };
  auto rows_of = [](const std::string& board) {
    std::vector<Shown> rows;
    // Accepts the download attribute with or without an empty value, as the DOM may be written out
    // either way.
    for (const auto& m : all_matches(board, "<a class=\"player\" href=\"[^\"]*\">([^<]*)</a></td><td class=\"score\">"
                                            "([\\d.]+)</td><td class=\"grade\"><span[^>]*>([A-Z]+)</span></td><td "
                                            "class=\"date\">\\d{4}-\\d\\d-\\d\\d</td><td class=\"replay\"><a download(?:=\"\")? "
                                            "href=\"([^\"]*)\">")) {
      rows.push_back({unescaped(m[1]), m[2], m[3], unescaped(m[4])});
    }
    return rows;
  };
  const auto normal = rows_of(sections[0][2]);
  const auto hard = rows_of(sections[1][2]);
  ASSERT_EQ(normal.size(), 3u) << sections[0][2];
  const std::vector<std::string> order = {"TIE1", "P100", "<SCRIPT>"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(normal[i].player, order[i]);
    // The page shows the upper-case id, but the scores are kept under the id as registered, so the
    // third name is turned back for the lookup.
    const std::string id = i == 2 ? "<script>" : order[i];
    EXPECT_EQ(normal[i].score, grouped(site->board_scores.at(id))) << id;
  }
  EXPECT_GT(site->board_scores.at("TIE1"), site->board_scores.at("P100"));
  ASSERT_EQ(hard.size(), 1u);
  EXPECT_EQ(hard[0].player, "TIE2");
  EXPECT_EQ(normal[0].grade, "SD");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // The replay link downloads the play, which the rules play back to its score.
  auto replay = site->server->get(normal[1].replay);
  ASSERT_EQ(replay.http_status, 200) << normal[1].replay;
  const auto read = rules::read_replay(replay.body);
  ASSERT_TRUE(read) << read.reason();
  EXPECT_EQ(static_cast<std::int64_t>(read->counters.score), site->board_scores.at("P100"));
  // The player's page lists the best play with a link to this board, and the song's page
  // shows the leaders of its charts' boards.
  const std::string player = dom("/players/P100");
  EXPECT_NE(player.find("<h2>Best plays</h2>"), std::string::npos);
  EXPECT_NE(player.find("href=\"/charts/" + site->board_chart + "\""), std::string::npos);
  const std::string song = dom("/songs/" + site->tune_digest);
  // The first leader after the chart's link is the normal board's and the second the hard board's,
  // hence TIE1 and then TIE2.
  const auto leaders = all_matches(song, "href=\"/charts/" + site->board_chart + "\">.*?<td class=\"leader\"><a class=\"player\" "
                                         "href=\"[^\"]*\">([^<]*)</a>.*?<td class=\"leader\"><a class=\"player\" href=\"[^\"]*\">"
                                         "([^<]*)</a>");
  ASSERT_EQ(leaders.size(), 1u) << song.substr(0, 3000);
  EXPECT_EQ(leaders[0][1], "TIE1");
  EXPECT_EQ(leaders[0][2], "TIE2");
  // An identity of full length that no chart has and one that is a character short both count as
  // not found.
  EXPECT_EQ(site->server->get("/charts/" + std::string(64, '0')).http_status, 404);
  EXPECT_EQ(site->server->get("/charts/" + site->board_chart.substr(0, 63)).http_status, 404);
}

TEST_P(WebPages, EveryPageIsDrawnAtDesktopAndPhoneWidths) {
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"/", "front"},
      {"/ranking?page=2", "ranking"},
      {"/players/%3CSCRIPT%3E", "player"},
      {"/songs", "songs"},
      {"/songs/" + site->tune_digest, "tune"},
      {"/songs/" + hostile_song_digest, "song"},
      {"/search?q=p1", "search"},
      {"/players/NOBODY", "not-found"},
      {"/ranking?page=x", "bad-page"},
      {"/charts/" + site->board_chart, "board"},
  };
  for (const auto& [path, name] : pages) {
    // A failed check inside leaves only that call, so the remaining pages are still drawn: ten
    // pages at two widths, twenty pictures for each engine.
    screenshot(path, name, 1280, 800);
    screenshot(path, name, 390, 844);
  }
}

// The value chooses the database in SetUp, prefixes the screenshots and ends the test's name, so
// it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, WebPages, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace pellomira::server::testing

#include "pages/web_pages.hpp"

#include <array>
#include <fstream>
#include <sstream>

#include "chart/text_conventions.hpp"
#include "engine/core/files.hpp"
#include "engine/core/http.hpp"
#include "engine/core/ini.hpp"
#include "engine/core/md5.hpp"
#include "http/etags.hpp"
#include "pages/html.hpp"
#include "pages/web_queries.hpp"
#include "process/log.hpp"
#include "service/query.hpp"

namespace pellomira::server {
namespace {

using html::escape;
using html::grouped;
using Params = std::multimap<std::string, std::string>;

constexpr std::int64_t ranking_page_size = 50;
constexpr std::int64_t songs_page_size = 50;
constexpr std::int64_t front_page_rows = 10;
constexpr std::int64_t player_records_shown = 20;
constexpr std::int64_t player_bests_shown = 20;
constexpr std::int64_t board_rows_shown = 50;
constexpr std::int64_t search_results = 20;
constexpr std::int64_t last_page = 1'000'000;
constexpr std::size_t max_search_chars = 64;
constexpr std::size_t max_cached_pages = 4096;

// No script from anywhere, inline or not: the pages need none.
constexpr const char* content_security_policy =
    "default-src 'none'; style-src 'self'; img-src 'self'; font-src 'self'; form-action 'self'; "
    "base-uri 'none'; frame-ancestors 'none'";
constexpr const char* page_cache = "public, max-age=1";
constexpr const char* file_cache = "public, max-age=86400";
constexpr const char* html_type = "text/html; charset=utf-8";

// The countries of the flag picture, frame by frame; 0 is the world (none chosen).
constexpr std::array<const char*, 15> countries = {"World",  "Argentina", "Brazil", "Chile",         "Colombia",
                                                   "Mexico", "Peru",      "Spain",  "United States", "United Kingdom",
                                                   "France", "Germany",   "Italy",  "Japan",         "Sweden"};

// The files the pages use: the address they are served at, their file in the content
// folder's "web" folder, and their type. Nothing else is ever read from there.
struct WebFile {
  const char* address;
  const char* file;
  const char* content_type;
};
constexpr std::array<WebFile, 8> web_files = {{
    {"/web/style.css", "style.css", "text/css; charset=utf-8"},
    {"/web/hexagons.png", "hexagons.png", "image/png"},
    {"/web/flags.png", "flags.png", "image/png"},
    {"/web/icon.png", "icon.png", "image/png"},
    {"/web/banner.png", "banner.png", "image/png"},
    {"/web/display.otf", "display.otf", "font/otf"},
    {"/web/text.ttf", "text.ttf", "font/ttf"},
    {"/web/text-bold.ttf", "text-bold.ttf", "font/ttf"},
}};

// A country number the table does not know is shown as the world.
std::int64_t country_frame(std::int64_t country) {
  return country >= 0 && country < static_cast<std::int64_t>(countries.size()) ? country : 0;
}

std::string country_name(std::int64_t country) { return countries[country_frame(country)]; }

std::string flag(std::int64_t country) {
  std::int64_t frame = country_frame(country);
  std::string name = countries[frame];
  return "<span class=\"flag flag-" + std::to_string(frame) + "\" role=\"img\" title=\"" + name + "\" aria-label=\"" +
         name + "\"></span>";
}

std::string player_link(const std::string& player) {
  return "<a class=\"player\" href=\"/players/" + engine::url_encode(player) + "\">" + escape(player) + "</a>";
}

std::string song_link(const std::string& digest, const std::string& title) {
  return "<a class=\"song\" href=\"/songs/" + digest + "\">" + escape(title) + "</a>";
}

std::string shown_text(const std::string& value) { return value == "notfound" ? "" : value; }

std::string page_shell(const std::string& title, const std::string& content, const std::string& search = {}) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         escape(title) +
         " - Pellomira</title><link rel=\"stylesheet\" href=\"/web/style.css\">"
         "<link rel=\"icon\" href=\"/web/icon.png\"></head>\n<body><header class=\"top-bar\">"
         "<a class=\"brand\" href=\"/\">PELLOMIRA</a><nav><a href=\"/ranking\">Ranking</a>"
         "<a href=\"/songs\">Songs</a></nav><form class=\"search\" action=\"/search\" method=\"get\" "
         "role=\"search\"><input type=\"search\" name=\"q\" maxlength=\"64\" value=\"" +
         escape(search) +
         "\" placeholder=\"Players and songs\" aria-label=\"Search players and songs\">"
         "<button type=\"submit\">Search</button></form></header>\n<main>" +
         content + "</main>\n<footer class=\"bottom-bar\">Pellomira game server</footer></body></html>\n";
}

std::string section(const std::string& heading, const std::string& content) {
  return "<section class=\"panel\"><h2>" + heading + "</h2>" + content + "</section>";
}

std::string ranking_table(const std::vector<web::RankedPlayer>& players) {
  if (players.empty()) return "<p class=\"empty\">No players yet.</p>";
  std::string rows;
  for (const auto& p : players) {
    rows += "<tr" + std::string(p.rank <= 3 ? " class=\"podium\"" : "") + "><td class=\"rank\">" +
            std::to_string(p.rank) + "</td><td class=\"name\">" + flag(p.country) + player_link(p.player) +
            "</td><td class=\"level\">Lv. " + std::to_string(p.level) + "</td><td class=\"score\">" + grouped(p.score) +
            "</td></tr>";
  }
  return "<table class=\"board ranking\"><thead><tr><th class=\"rank\">#</th><th>Player</th>"
         "<th class=\"level\">Level</th><th class=\"score\">Score</th></tr></thead><tbody>" +
         rows + "</tbody></table>";
}

// Records with their song; `with_player` adds the holder.
std::string records_table(const std::vector<web::SongRecord>& records, bool with_player) {
  if (records.empty()) return "<p class=\"empty\">No records yet.</p>";
  std::string rows;
  for (const auto& r : records) {
    rows += "<tr><td class=\"name\">" + song_link(r.digest, r.title) + "<span class=\"artist\">" + escape(r.artist) +
            "</span></td>" + (with_player ? "<td class=\"holder\">" + player_link(r.player) + "</td>" : "") +
            "<td class=\"score\">" + grouped(r.score) + "</td><td class=\"date\">" + html::day(r.submitted_at) +
            "</td></tr>";
  }
  return "<table class=\"board records\"><thead><tr><th>Song</th>" + std::string(with_player ? "<th>Player</th>" : "") +
         "<th class=\"score\">Record</th><th class=\"date\">Date</th></tr></thead><tbody>" + rows + "</tbody></table>";
}

// "Previous" and "Next" around "Page N of M".
std::string ranking_pager(std::int64_t page, std::int64_t pages) {
  std::string out = "<nav class=\"pager\" aria-label=\"Pages\">";
  if (page > 1) out += "<a rel=\"prev\" href=\"/ranking?page=" + std::to_string(page - 1) + "\">&#8249; Previous</a>";
  out += "<span>Page " + std::to_string(page) + " of " + std::to_string(pages) + "</span>";
  if (page < pages) out += "<a rel=\"next\" href=\"/ranking?page=" + std::to_string(page + 1) + "\">Next &#8250;</a>";
  return out + "</nav>";
}

// The chart's level in a hexagon of its style's colour, as on the song wheel.
std::string level_hexagon(const ChartSummary& chart) {
  return "<span class=\"hex " + std::string(chart.style == 2 ? "double" : "single") + "\">" + escape(chart.level) +
         "</span>";
}

std::string chart_link(const std::string& identity, const std::string& text) {
  return "<a class=\"chart\" href=\"/charts/" + identity + "\">" + text + "</a>";
}

// A board's leader: the player and the score, or a dash.
std::string leader_cell(const std::optional<web::BoardRow>& leader) {
  if (!leader) return "<td class=\"leader\">&#8211;</td>";
  return "<td class=\"leader\">" + player_link(leader->player) + "<span class=\"score\">" + grouped(leader->score) +
         "</span></td>";
}

// Each chart with its note count, its length and the leaders of its two boards.
std::string charts_table(const std::vector<ChartSummary>& charts, const std::vector<std::optional<web::BoardRow>>& normal,
                         const std::vector<std::optional<web::BoardRow>>& hard) {
  if (charts.empty()) return "<p class=\"empty\">No charts the game plays.</p>";
  std::string rows;
  for (std::size_t i = 0; i < charts.size(); ++i) {
    const ChartSummary& c = charts[i];
    rows += "<tr><td class=\"style\">" + chart_link(c.identity, level_hexagon(c) + (c.style == 2 ? "Double" : "Single")) +
            "</td><td class=\"notes\">" + grouped(static_cast<std::int64_t>(c.notes)) + "</td><td class=\"length\">" +
            html::minutes_seconds(c.seconds) + "</td>" + leader_cell(normal[i]) + leader_cell(hard[i]) + "</tr>";
  }
  return "<table class=\"board charts\"><thead><tr><th>Chart</th><th class=\"notes\">Notes</th>"
         "<th class=\"length\">Length</th><th class=\"leader\">Normal</th><th class=\"leader\">Hard</th></tr></thead>"
         "<tbody>" +
         rows + "</tbody></table>";
}

// One board: place, player, score, grade, date and the replay to download.
std::string board_table(const std::vector<web::BoardRow>& rows) {
  if (rows.empty()) return "<p class=\"empty\">Nobody has played this chart with this judging yet.</p>";
  std::string body;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const web::BoardRow& r = rows[i];
    body += "<tr" + std::string(i < 3 ? " class=\"podium\"" : "") + "><td class=\"rank\">" + std::to_string(i + 1) +
            "</td><td class=\"name\">" + flag(r.country) + player_link(r.player) + "</td><td class=\"score\">" +
            grouped(r.score) + "</td><td class=\"grade\"><span class=\"grade grade-" + escape(r.grade) + "\">" +
            escape(r.grade) + "</span></td><td class=\"date\">" + html::day(r.played_at) +
            "</td><td class=\"replay\"><a download href=\"/pm/ranking/get_replay.php?play=" + r.play +
            "\">Replay</a></td></tr>";
  }
  return "<table class=\"board scores\"><thead><tr><th class=\"rank\">#</th><th>Player</th><th class=\"score\">Score"
         "</th><th class=\"grade\">Grade</th><th class=\"date\">Date</th><th class=\"replay\">Replay</th></tr></thead>"
         "<tbody>" +
         body + "</tbody></table>";
}

std::string style_name(std::int64_t style) { return style == 2 ? "Double" : "Single"; }

bool is_chart_identity(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string level_hexagons(const std::vector<ChartSummary>& charts) {
  std::string out = "<span class=\"levels\">";
  for (const auto& c : charts) out += level_hexagon(c);
  return out + "</span>";
}

std::string banner_of(const CatalogueSong* tune, const std::string& digest) {
  std::string source = tune && !tune->banner_png.empty() ? "/songs/" + digest + "/banner.png" : "/web/banner.png";
  return "<img class=\"banner\" src=\"" + source + "\" alt=\"\" width=\"345\" height=\"195\">";
}

// The page number of "?page=N": 1 when absent; nothing when it is no whole number from 1.
std::optional<std::int64_t> page_number(const Params& query) {
  if (query.count("page") == 0) return 1;
  if (query.count("page") > 1) return std::nullopt;
  const std::string& text = query.find("page")->second;
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::int64_t page = std::stoll(text);
  if (page < 1 || page > last_page) return std::nullopt;
  return page;
}

// The ids of the places from `first` (from 0) on.
std::vector<std::int64_t> first_places(const StandingsSnapshot& standings, std::int64_t first, std::int64_t count) {
  if (first >= standings.players()) return {};
  auto begin = standings.accounts.begin() + first;
  return {begin, begin + std::min(count, standings.players() - first)};
}

bool is_digest(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

WebPages::WebPages(ConnectionPool& pool, const std::filesystem::path& content, BoardStandings& boards)
    : pool_(pool), standings_(pool), boards_(boards), content_(content), catalogue_(read_song_catalogue(content)) {
  problems_ = catalogue_.problems;
  for (const auto& file : web_files) {
    const std::filesystem::path path = content / "web" / file.file;
    auto body = std::filesystem::is_regular_file(path) ? engine::read_file(path.string()) : std::nullopt;
    if (!body) {
      problems_.push_back((content / "web" / file.file).string() + " is missing; the pages show without it");
      continue;
    }
    std::string etag = etag_of(*body);
    files_[file.address] = {file.content_type, std::move(*body), std::move(etag)};
  }
  for (const auto& song : catalogue_.songs) {
    if (song.banner_png.empty()) continue;
    files_["/songs/" + song.digest + "/banner.png"] = {"image/png", song.banner_png, etag_of(song.banner_png)};
  }
}

PageReply WebPages::answer(const std::string& path, const Params& query, const std::string& if_none_match) {
  Rendered page;
  if (auto file = files_.find(path); file != files_.end()) {
    page = {200, file->second.content_type, file->second.body, file->second.etag, file_cache};
  } else {
    page = render(path, query);
  }
  PageReply reply;
  reply.headers = {{"Content-Security-Policy", content_security_policy},
                   {"X-Content-Type-Options", "nosniff"},
                   {"Referrer-Policy", "same-origin"},
                   {"Cache-Control", page.cache_control}};
  if (!page.etag.empty()) reply.headers.emplace_back("ETag", page.etag);
  if (page.status == 200 && !page.etag.empty() && tag_matches(if_none_match, page.etag)) {
    reply.status = 304;
    return reply;
  }
  reply.status = page.status;
  reply.content_type = page.content_type;
  reply.body = std::move(page.body);
  return reply;
}

template <class Make>
WebPages::Rendered WebPages::cached(const std::string& key, Make make) {
  const auto now = std::chrono::steady_clock::now();
  auto fresh = [&](const PageCache& cache) -> std::shared_ptr<const Rendered> {
    auto hit = cache.find(key);
    if (hit == cache.end() || now - hit->second.rendered_at >= std::chrono::seconds(1)) return nullptr;
    return hit->second.page;
  };
  std::uint64_t generation;
  {
    std::lock_guard lock(cache_mutex_);
    auto hit = fresh(cache_);
    if (!hit) hit = fresh(older_cache_);
    if (hit) return *hit;
    generation = cache_generation_;
  }
  auto page = std::make_shared<Rendered>(make());
  page->content_type = html_type;
  page->cache_control = page_cache;
  page->etag = etag_of(page->body);
  PageCache dropped;  // freed once the lock is given back
  {
    std::lock_guard lock(cache_mutex_);
    if (now - cache_started_ >= std::chrono::seconds(1)) {
      dropped.swap(older_cache_);
      older_cache_.swap(cache_);
      cache_started_ = now;
    }
    if (cache_.size() < max_cached_pages && generation == cache_generation_) cache_[key] = {now, page};
  }
  return *page;
}

void WebPages::forget_cached() {
  standings_.forget();
  PageCache dropped, older_dropped;  // freed once the lock is given back
  std::lock_guard lock(cache_mutex_);
  dropped.swap(cache_);
  older_dropped.swap(older_cache_);
  ++cache_generation_;
}

namespace {

std::string error_body(const std::string& heading, const std::string& message) {
  return page_shell(heading, "<section class=\"panel notice error\"><h1>" + heading + "</h1><p>" + message +
                                 "</p><p><a href=\"/\">Back to the front page</a></p></section>");
}

}  // namespace

WebPages::Rendered WebPages::render(const std::string& path, const Params& query) {
  auto error = [](int status, const std::string& heading, const std::string& message) {
    return Rendered{status, html_type, error_body(heading, message), {}, page_cache};
  };
  try {
    if (path == "/") return cached("/", [&] { return home_page(); });
    if (path == "/ranking") {
      auto page = page_number(query);
      if (!page) return error(400, "Bad page number", "The page number must be a whole number from 1.");
      return cached("ranking " + std::to_string(*page), [&] { return ranking_page(*page); });
    }
    if (path == "/songs") {
      std::optional<std::string> after;
      if (auto given = query.find("after"); given != query.end()) after = given->second;
      if (query.count("after") > 1 || (after && !is_digest(*after))) {
        return error(400, "Bad page", "A page of songs starts after the digest of a song.");
      }
      return cached("songs " + after.value_or(""), [&] { return songs_page(after); });
    }
    if (path == "/search") {
      std::string text;
      if (query.count("q") > 1) return error(400, "Bad search", "Search for one text at a time.");
      if (auto q = query.find("q"); q != query.end()) text = q->second;
      std::size_t chars = 0;
      bool printable = valid_utf8(text, chars) && chars <= max_search_chars;
      for (unsigned char c : text) printable = printable && c >= 0x20 && c != 0x7f;
      if (!printable) {
        return error(400, "Bad search",
                     "Search for up to " + std::to_string(max_search_chars) +
                         " characters of text, without control characters.");
      }
      auto first = text.find_first_not_of(' ');
      text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
      return cached("search " + text, [&] { return search_page(text); });
    }
    if (path.starts_with("/players/")) {
      std::string player = chart::upper_case(path.substr(9));  // user ids are stored in upper case
      std::size_t chars = 0;
      if (!player.empty() && valid_utf8(player, chars) && chars <= 10) {
        return cached("player " + player, [&] { return player_page(player); });
      }
    }
    if (path.starts_with("/charts/") && is_chart_identity(path.substr(8))) {
      std::string identity = path.substr(8);
      return cached("chart " + identity, [&] { return chart_page(identity); });
    }
    if (path.starts_with("/songs/") && is_digest(path.substr(7))) {
      std::string digest = path.substr(7);
      return cached("song " + digest, [&] { return song_page(digest); });
    }
    return error(404, "Not found", "There is no page at this address.");
  } catch (const DatabaseError& e) {
    report_error(printable(path) + ": " + e.what());
    return error(503, "Not available", "The game server cannot read its database just now. Try again in a moment.");
  }
}

WebPages::Rendered WebPages::home_page() {
  auto standings = standings_.current();
  std::vector<web::RankedPlayer> top;
  std::vector<web::SongRecord> newest;
  {
    auto db = pool_.acquire();
    top = web::players_in_order(*db, first_places(*standings, 0, front_page_rows), 1);
    newest = web::newest_records(*db, front_page_rows);
  }
  // The operator may change the notice at any time: it is read with the page.
  const auto notice = engine::IniFile::load((content_ / "news_update.ini").string());
  std::string news;
  if (notice.read_string("connect", "connect", "0") == "1" && notice.read_string("news", "available", "0") == "1") {
    news = notice.read_string("news", "newstext", "");
  }
  std::string content =
      "<section class=\"panel hero\"><h1>PELLOMIRA</h1><p class=\"tagline\">Step into the light"
      "</p>" +
      (news.empty() ? "" : "<p class=\"news\">" + escape(news) + "</p>") + "</section>";
  content += "<div class=\"columns\">";
  content += section("Top players", ranking_table(top) +
                                        "<p class=\"more\"><a href=\"/ranking\">Full ranking "
                                        "&#8250;</a></p>");
  content += section("Newest records",
                     records_table(newest, true) + "<p class=\"more\"><a href=\"/songs\">All songs &#8250;</a></p>");
  content += "</div>";
  return {200, {}, page_shell("Home", content), {}, {}};
}

WebPages::Rendered WebPages::ranking_page(std::int64_t page) {
  auto standings = standings_.current();
  const std::int64_t players = standings->players();
  const std::int64_t first = (page - 1) * ranking_page_size;
  auto rows = web::players_in_order(*pool_.acquire(), first_places(*standings, first, ranking_page_size), first + 1);
  const std::int64_t pages = std::max<std::int64_t>(1, (players + ranking_page_size - 1) / ranking_page_size);
  if (page > pages) {
    return {404,
            {},
            error_body("No such page",
                       "The ranking has " + std::to_string(pages) + " page" + (pages == 1 ? "" : "s") + "."),
            {},
            {}};
  }
  std::string content =
      section("Ranking", "<p class=\"summary\">" + grouped(players) + " player" + (players == 1 ? "" : "s") +
                             ", highest total score first.</p>" + ranking_table(rows) + ranking_pager(page, pages));
  return {200, {}, page_shell(page == 1 ? "Ranking" : "Ranking, page " + std::to_string(page), content), {}, {}};
}

WebPages::Rendered WebPages::player_page(const std::string& player) {
  std::optional<web::PlayerProfile> profile;
  std::vector<web::SongRecord> records;
  std::vector<web::PlayerBest> bests;
  {
    auto db = pool_.acquire();
    profile = web::find_player(*db, player);
    if (profile) records = web::records_of_player(*db, profile->account, player_records_shown);
    if (profile) bests = web::bests_of_player(*db, profile->account, player_bests_shown);
  }
  const std::int64_t rank = profile ? standings_.current()->rank_of(profile->account, profile->score) : 0;
  if (!profile) {
    return {404, {}, error_body("Player not found", "No player has the user id " + escape(player) + "."), {}, {}};
  }
  const auto& p = *profile;
  auto stat = [](const std::string& name, const std::string& value, const std::string& extra = {}) {
    return "<div class=\"stat\"><dt>" + name + "</dt><dd>" + value + extra + "</dd></div>";
  };
  std::string experience = grouped(p.xp) + " / " + grouped(p.xp_max);
  std::string bar = "<progress max=\"" + std::to_string(std::max<std::int64_t>(p.xp_max, 1)) + "\" value=\"" +
                    std::to_string(std::clamp<std::int64_t>(p.xp, 0, std::max<std::int64_t>(p.xp_max, 1))) +
                    "\"></progress>";
  std::string content = "<section class=\"panel profile\"><div class=\"identity\"><span class=\"hex big\">" +
                        std::to_string(p.level) + "</span><div><h1>" + escape(p.player) + "</h1><p class=\"country\">" +
                        flag(p.country) + escape(country_name(p.country)) + "</p></div></div><dl class=\"stats\">" +
                        stat("Rank", "#" + grouped(rank)) + stat("Total score", grouped(p.score)) +
                        stat("Level", std::to_string(p.level)) + stat("Experience", experience, bar) +
                        stat("Joined", html::day(p.joined_at)) + "</dl></section>";
  const std::array<std::pair<const char*, std::int64_t>, 7> grades = {
      {{"SD", p.sd}, {"SP", p.sp}, {"A", p.a}, {"B", p.b}, {"C", p.c}, {"D", p.d}, {"F", p.f}}};
  std::string grade_list = "<ul class=\"grades\">";
  for (const auto& [grade, count] : grades) {
    grade_list += "<li class=\"grade-" + std::string(grade) + "\"><span class=\"grade\">" + grade +
                  "</span><span class=\"count\">" + grouped(count) + "</span></li>";
  }
  grade_list += "</ul><p class=\"summary\">Stages failed: " + grouped(p.failed_stages) + "</p>";
  content += "<div class=\"columns\">" + section("Grades", grade_list) +
             section("World records held", records_table(records, false)) + "</div>";
  content += section("Best plays", bests_table(bests));
  return {200, {}, page_shell(p.player, content), {}, {}};
}

std::string WebPages::bests_table(const std::vector<web::PlayerBest>& bests) const {
  if (bests.empty()) return "<p class=\"empty\">No plays on the boards yet.</p>";
  std::string rows;
  for (const auto& b : bests) {
    const CatalogueSong* tune = catalogue_.find(b.song_digest);
    const std::string title = tune ? tune->title : b.title.empty() ? b.song_digest : b.title;
    rows += "<tr><td class=\"name\">" + song_link(b.song_digest, title) + "<span class=\"artist\">" +
            chart_link(b.chart, style_name(b.style) + " chart " + std::to_string(b.chart_number + 1) + ", " +
                                    b.judging + " judging") +
            "</span></td><td class=\"score\">" + grouped(b.score) + "</td><td class=\"grade\"><span class=\"grade grade-" +
            escape(b.grade) + "\">" + escape(b.grade) + "</span></td><td class=\"date\">" + html::day(b.played_at) +
            "</td></tr>";
  }
  return "<table class=\"board bests\"><thead><tr><th>Chart</th><th class=\"score\">Score</th><th class=\"grade\">"
         "Grade</th><th class=\"date\">Date</th></tr></thead><tbody>" +
         rows + "</tbody></table>";
}

WebPages::Rendered WebPages::chart_page(const std::string& identity) {
  // A chart of the tunes is known without any play; any other by the plays of it.
  std::string digest, title, heading;
  for (const auto& tune : catalogue_.songs) {
    for (std::size_t i = 0; i < tune.charts.size() && digest.empty(); ++i) {
      if (tune.charts[i].identity != identity) continue;
      digest = tune.digest;
      title = tune.title;
      heading = level_hexagon(tune.charts[i]) + style_name(tune.charts[i].style);
    }
  }
  std::vector<web::BoardRow> normal, hard;
  std::int64_t normal_count = 0, hard_count = 0;
  {
    auto db = pool_.acquire();
    if (digest.empty()) {
      auto place = web::chart_place(*db, identity);
      if (!place) {
        return {404, {}, error_body("Chart not found", "The server knows no chart " + identity + "."), {}, {}};
      }
      digest = place->song_digest;
      auto record = web::record_of_song(*db, digest);
      title = record ? record->title : digest;
      heading = style_name(place->style) + " chart " + std::to_string(place->chart_number + 1);
    }
    normal = web::board_rows(*db, identity, "normal", board_rows_shown);
    hard = web::board_rows(*db, identity, "hard", board_rows_shown);
  }
  normal_count = boards_.current(identity, "normal")->players();
  hard_count = boards_.current(identity, "hard")->players();
  auto count = [](std::int64_t n) {
    return "<p class=\"summary\">" + grouped(n) + " player" + (n == 1 ? "" : "s") + ", best play each.</p>";
  };
  std::string content = "<section class=\"panel chart-head\"><h1>" + song_link(digest, title) +
                        "</h1><p class=\"chart-style\">" + heading + "</p><p class=\"identity\">Chart " +
                        identity.substr(0, 12) + "</p></section>";
  content += "<div class=\"columns\">" + section("Normal judging", count(normal_count) + board_table(normal)) +
             section("Hard judging", count(hard_count) + board_table(hard)) + "</div>";
  return {200, {}, page_shell(title, content), {}, {}};
}

WebPages::Rendered WebPages::songs_page(const std::optional<std::string>& after) {
  std::vector<std::string> tunes;
  for (const auto& song : catalogue_.songs) tunes.push_back(song.digest);
  std::vector<web::SongRecord> songs;
  {
    auto db = pool_.acquire();
    songs = web::songs_by_title(*db, after, songs_page_size + 1, tunes);
    // Only an empty page can come from a digest that no record has.
    if (after && songs.empty() && !web::record_of_song(*db, *after)) {
      return {404, {}, error_body("No such page", "No song with a record has the digest " + *after + "."), {}, {}};
    }
  }
  const bool has_next = static_cast<std::int64_t>(songs.size()) > songs_page_size;
  if (has_next) songs.pop_back();
  std::string content;
  if (!after) {
    std::string cards = "<ul class=\"tunes\">";
    for (const auto& tune : catalogue_.songs) {
      cards += "<li><a href=\"/songs/" + tune.digest + "\">" + banner_of(&tune, tune.digest) +
               "<span class=\"title\">" + escape(tune.title) + "</span><span class=\"artist\">" +
               escape(shown_text(tune.artist)) + "</span></a>" + level_hexagons(tune.charts) + "</li>";
    }
    content += section("The original tunes", cards + "</ul>");
  }
  std::string rows;
  for (const auto& s : songs) {
    rows += "<tr><td class=\"name\">" + song_link(s.digest, s.title) + "<span class=\"artist\">" + escape(s.artist) +
            "</span></td><td class=\"holder\">" + player_link(s.player) + "</td><td class=\"score\">" +
            grouped(s.score) + "</td></tr>";
  }
  std::string table = songs.empty() ? "<p class=\"empty\">No other songs have records yet.</p>"
                                    : "<table class=\"board songs\"><thead><tr><th>Song</th><th>Record holder</th>"
                                      "<th class=\"score\">Record</th></tr></thead><tbody>" +
                                          rows + "</tbody></table>";
  // Songs are paged by the last one shown, so that a page deep in the list costs no more
  // than the first.
  std::string pages = "<nav class=\"pager\" aria-label=\"Pages\">";
  if (after) pages += "<a href=\"/songs\">&#8249; First page</a>";
  if (has_next) pages += "<a rel=\"next\" href=\"/songs?after=" + songs.back().digest + "\">Next &#8250;</a>";
  content += section("Songs from the players' records", table + pages + "</nav>");
  return {200, {}, page_shell("Songs", content), {}, {}};
}

WebPages::Rendered WebPages::song_page(const std::string& digest) {
  const CatalogueSong* tune = catalogue_.find(digest);
  auto record = web::record_of_song(*pool_.acquire(), digest);
  if (!tune && !record) {
    return {404, {}, error_body("Song not found", "The server knows no song with the digest " + digest + "."), {}, {}};
  }
  std::string title = tune ? tune->title : record->title;
  std::string artist = shown_text(tune ? tune->artist : record->artist);
  std::string maker = shown_text(tune ? tune->credit : record->step_maker);
  std::string content = "<section class=\"panel song-head\">" + banner_of(tune, digest) + "<div><h1>" + escape(title) +
                        "</h1><p class=\"artist\">" + escape(artist) + "</p>" +
                        (maker.empty() ? "" : "<p class=\"maker\">Steps by " + escape(maker) + "</p>") +
                        (tune ? "<p class=\"bpm\">" + grouped(static_cast<std::int64_t>(tune->bpm)) +
                                    " BPM &#183; original tune " + tune->pack + "</p>"
                              : "") +
                        "</div></section>";
  std::string holder = record ? "<p class=\"record\"><span class=\"score\">" + grouped(record->score) + "</span> by " +
                                    player_link(record->player) + " on " + html::day(record->submitted_at) + "</p>"
                              : "<p class=\"empty\">No record yet: be the first.</p>";
  content += "<div class=\"columns\">" + section("World record", holder);
  std::vector<ChartSummary> charts = tune ? tune->charts : std::vector<ChartSummary>{};
  std::vector<std::optional<web::BoardRow>> normal, hard;
  {
    auto db = pool_.acquire();
    if (!tune) {
      if (auto file = web::stored_song_file(*db, digest)) charts = summarise_charts(*file, digest);
    }
    for (const ChartSummary& chart : charts) {
      auto leader = [&](const char* judging) -> std::optional<web::BoardRow> {
        auto rows = web::board_rows(*db, chart.identity, judging, 1);
        if (rows.empty()) return std::nullopt;
        return rows.front();
      };
      normal.push_back(leader("normal"));
      hard.push_back(leader("hard"));
    }
  }
  content += section("Charts", charts.empty() ? "<p class=\"empty\">The server has not seen this song's file.</p>"
                                              : charts_table(charts, normal, hard));
  content += "</div>";
  return {200, {}, page_shell(title, content), {}, {}};
}

WebPages::Rendered WebPages::search_page(const std::string& text) {
  std::string content;
  if (text.empty()) {
    content = section("Search", "<p class=\"empty\">Type the start of a user id or of a song's title.</p>");
    return {200, {}, page_shell("Search", content), {}, {}};
  }
  const std::string upper = chart::upper_case(text);
  const std::string lowered = web::ascii_lower(text);
  std::vector<web::RankedPlayer> players;
  std::vector<web::SongRecord> songs;
  for (const auto& tune : catalogue_.songs) {
    if (web::ascii_lower(tune.title).find(lowered) != std::string::npos) {
      songs.push_back({tune.digest, tune.title, shown_text(tune.artist), {}, 0, 0, {}});
    }
  }
  {
    auto db = pool_.acquire();
    players = web::players_starting_with(*db, upper, search_results);
    for (auto& song : web::songs_starting_with(*db, text, search_results)) {
      if (!catalogue_.find(song.digest)) songs.push_back(std::move(song));
    }
  }
  std::string player_list =
      players.empty() ? "<p class=\"empty\">No player's user id starts so.</p>" : "<ul class=\"found\">";
  for (const auto& p : players) {
    player_list += "<li>" + flag(p.country) + player_link(p.player) + "<span class=\"level\">Lv. " +
                   std::to_string(p.level) + "</span></li>";
  }
  if (!players.empty()) player_list += "</ul>";
  std::string song_list = songs.empty() ? "<p class=\"empty\">No song's title starts so.</p>" : "<ul class=\"found\">";
  for (const auto& s : songs) {
    song_list += "<li>" + song_link(s.digest, s.title) + "<span class=\"artist\">" + escape(s.artist) + "</span></li>";
  }
  if (!songs.empty()) song_list += "</ul>";
  content = "<div class=\"columns\">" + section("Players", player_list) + section("Songs", song_list) + "</div>";
  return {200, {}, page_shell("Search: " + text, content, text), {}, {}};
}

}  // namespace pellomira::server

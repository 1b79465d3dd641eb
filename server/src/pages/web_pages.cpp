/*
 * Answers the web pages' requests: style, fonts and pictures from memory, the rest as HTML made
 * from the song catalogue, the standings and the database. answer() looks among the files first
 * and then calls render(), which checks the address and query and hands a page maker to cached().
 * That keeps a page for a second and lets simultaneous requests share one render. Helpers escape
 * names and titles where they write them, but take arguments that are already HTML as they are.
 * The page cache and the charts of played songs are shared between threads, each under its own
 * mutex.
 */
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
// Keeps the arithmetic on page numbers small: the first place of the last page is 49,999,950, far
// from overflowing.
constexpr std::int64_t last_page = 1'000'000;
// Counted in characters, not bytes: a search may be longer in bytes when it holds accents or other
// scripts.
constexpr std::size_t max_search_chars = 64;
// The limit for one of the two maps that cached() keeps, so up to twice as many pages can be held.
constexpr std::size_t max_cached_pages = 4096;
constexpr std::size_t max_kept_songs = 1024;

// No script from anywhere, inline or not: the pages need none.
constexpr const char* content_security_policy =
    "default-src 'none'; style-src 'self'; img-src 'self'; font-src 'self'; form-action 'self'; "
    "base-uri 'none'; frame-ancestors 'none'";
// One second, the same time for which cached() hands out a rendered page.
constexpr const char* page_cache = "public, max-age=1";
// A day. After a file is replaced, a browser may go on using its old copy that long before it asks
// again.
constexpr const char* file_cache = "public, max-age=86400";
constexpr const char* html_type = "text/html; charset=utf-8";

// The countries of the flag picture, frame by frame; 0 is the world (none chosen).
constexpr std::array<const char*, 15> countries = {"World",  "Argentina", "Brazil", "Chile",         "Colombia",
                                                   "Mexico", "Peru",      "Spain",  "United States", "United Kingdom",
                                                   "France", "Germany",   "Italy",  "Japan",         "Sweden"};

// The files the pages use: the address they are served at, their file in the content
// folder's "web" folder, and their type. Nothing else is ever read from there.
struct WebFile {
  // The address is the key under which the constructor stores the file and answer() looks it up,
  // so it must match the request's path exactly.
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
  // Keeps every use of the number as an index inside the table: 14 stays 14, while 15 and -1
  // become 0.
  return country >= 0 && country < static_cast<std::int64_t>(countries.size()) ? country : 0;
}

std::string country_name(std::int64_t country) { return countries[country_frame(country)]; }

// The pieces below are written onto the end of the page being made, so that a table of
// fifty rows is one string grown in place, not a few hundred small ones joined.
void add_flag(std::string& out, std::int64_t country) {
  // The name comes from the table above and not from a user, so it is written without escaping.
  // The span itself is empty, which is why the name is given as title and label.
  const std::int64_t frame = country_frame(country);
  const std::string_view name = countries[frame];
  out += "<span class=\"flag flag-";
  out += std::to_string(frame);
  out += "\" role=\"img\" title=\"";
  out += name;
  out += "\" aria-label=\"";
  out += name;
  out += "\"></span>";
}

std::string flag(std::int64_t country) {
  std::string out;
  add_flag(out, country);
  return out;
}

// The id is written twice under different rules: encoded for a URL in the address, and escaped as
// HTML in the text, where "A&B" becomes "A&amp;B".
void add_player_link(std::string& out, const std::string& player) {
  out += "<a class=\"player\" href=\"/players/";
  out += engine::url_encode(player);
  out += "\">";
  html::append_escaped(out, player);
  out += "</a>";
}

std::string player_link(const std::string& player) {
  std::string out;
  add_player_link(out, player);
  return out;
}

// The digest goes into the address as it is and must therefore be plain hex; the title may be any
// text.
void add_song_link(std::string& out, std::string_view digest, std::string_view title) {
  out += "<a class=\"song\" href=\"/songs/";
  out += digest;
  out += "\">";
  html::append_escaped(out, title);
  out += "</a>";
}

std::string song_link(const std::string& digest, const std::string& title) {
  std::string out;
  add_song_link(out, digest, title);
  return out;
}

// A play's score, grade and day, three cells of a board's row.
void add_play_cells(std::string& out, std::int64_t score, const std::string& grade, std::int64_t played_at) {
  // The grade is both part of a class name and the text shown, and is escaped in both places.
  out += "<td class=\"score\">";
  html::append_grouped(out, score);
  out += "</td><td class=\"grade\"><span class=\"grade grade-";
  html::append_escaped(out, grade);
  out += "\">";
  html::append_escaped(out, grade);
  out += "</span></td><td class=\"date\">";
  out += html::day(played_at);
  out += "</td>";
}

// "notfound" stands in a text field for a missing value. It becomes empty here, and song_page then
// leaves out the "Steps by" line.
std::string shown_text(const std::string& value) { return value == "notfound" ? "" : value; }

// Puts the head, top bar and footer around a page. `title` and `search` are plain text and are
// escaped here, so callers must not do it beforehand; `content` is finished HTML and goes in
// unchanged.
std::string page_shell(const std::string& title, const std::string& content, const std::string& search = {}) {
  std::string out;
  out.reserve(content.size() + 1024);
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>";
  html::append_escaped(out, title);
  out += " - Pellomira</title><link rel=\"stylesheet\" href=\"/web/style.css\">"
         "<link rel=\"icon\" href=\"/web/icon.png\"></head>\n<body><header class=\"top-bar\">"
         "<a class=\"brand\" href=\"/\">PELLOMIRA</a><nav><a href=\"/ranking\">Ranking</a>"
         "<a href=\"/songs\">Songs</a></nav><form class=\"search\" action=\"/search\" method=\"get\" "
         "role=\"search\"><input type=\"search\" name=\"q\" maxlength=\"64\" value=\"";
  html::append_escaped(out, search);
  out += "\" placeholder=\"Players and songs\" aria-label=\"Search players and songs\">"
         "<button type=\"submit\">Search</button></form></header>\n<main>";
  out += content;
  out += "</main>\n<footer class=\"bottom-bar\">Pellomira game server</footer></body></html>\n";
  return out;
}

// Neither argument is escaped: both must be HTML already.
std::string section(const std::string& heading, const std::string& content) {
  return "<section class=\"panel\"><h2>" + heading + "</h2>" + content + "</section>";
}

std::string ranking_table(const std::vector<web::RankedPlayer>& players) {
  if (players.empty()) return "<p class=\"empty\">No players yet.</p>";
  std::string out =
      "<table class=\"board ranking\"><thead><tr><th class=\"rank\">#</th><th>Player</th>"
      "<th class=\"level\">Level</th><th class=\"score\">Score</th></tr></thead><tbody>";
  // An estimate of 320 bytes a row, so that the string seldom has to move while it grows; longer
  // rows still fit, at the cost of another allocation.
  out.reserve(out.size() + players.size() * 320);
  for (const auto& p : players) {
    // Goes by the rank and not by the row, so that the second page, which starts at rank 51, has
    // no podium.
    out += p.rank <= 3 ? "<tr class=\"podium\"><td class=\"rank\">" : "<tr><td class=\"rank\">";
    out += std::to_string(p.rank);
    out += "</td><td class=\"name\">";
    add_flag(out, p.country);
    add_player_link(out, p.player);
    out += "</td><td class=\"level\">Lv. ";
    out += std::to_string(p.level);
    out += "</td><td class=\"score\">";
    html::append_grouped(out, p.score);
    out += "</td></tr>";
  }
  out += "</tbody></table>";
  return out;
}

// Records with their song; `with_player` adds the holder.
std::string records_table(const std::vector<web::SongRecord>& records, bool with_player) {
  if (records.empty()) return "<p class=\"empty\">No records yet.</p>";
  std::string out = "<table class=\"board records\"><thead><tr><th>Song</th>";
  out.reserve(records.size() * 320);
  if (with_player) out += "<th>Player</th>";
  out += "<th class=\"score\">Record</th><th class=\"date\">Date</th></tr></thead><tbody>";
  for (const auto& r : records) {
    out += "<tr><td class=\"name\">";
    add_song_link(out, r.digest, r.title);
    out += "<span class=\"artist\">";
    html::append_escaped(out, r.artist);
    out += "</span></td>";
    // Must follow the same condition as the heading above, or the columns would no longer line up.
    if (with_player) {
      out += "<td class=\"holder\">";
      add_player_link(out, r.player);
      out += "</td>";
    }
    out += "<td class=\"score\">";
    html::append_grouped(out, r.score);
    out += "</td><td class=\"date\">";
    out += html::day(r.submitted_at);
    out += "</td></tr>";
  }
  out += "</tbody></table>";
  return out;
}

// "Previous" and "Next" around "Page N of M".
std::string ranking_pager(std::int64_t page, std::int64_t pages) {
  std::string out = "<nav class=\"pager\" aria-label=\"Pages\">";
  // The first page has no "Previous" and the last no "Next"; with a single page just the text
  // between them is left.
  if (page > 1) out += "<a rel=\"prev\" href=\"/ranking?page=" + std::to_string(page - 1) + "\">&#8249; Previous</a>";
  out += "<span>Page " + std::to_string(page) + " of " + std::to_string(pages) + "</span>";
  if (page < pages) out += "<a rel=\"next\" href=\"/ranking?page=" + std::to_string(page + 1) + "\">Next &#8250;</a>";
  return out + "</nav>";
}

// The chart's level in a hexagon of its style's colour, as on the song wheel.
std::string level_hexagon(const ChartSummary& chart) {
  // Style 2 is a double chart and every other value counts as single, here as in style_name. The
  // level is text, so it is escaped.
  return "<span class=\"hex " + std::string(chart.style == 2 ? "double" : "single") + "\">" + escape(chart.level) +
         "</span>";
}

// `text` is taken as HTML, since charts_table passes a hexagon in it; `identity` must be plain
// hex.
std::string chart_link(const std::string& identity, const std::string& text) {
  return "<a class=\"chart\" href=\"/charts/" + identity + "\">" + text + "</a>";
}

// A board's leader: the player and the score, or a dash.
void add_leader_cell(std::string& out, const std::optional<web::BoardRow>& leader) {
  if (!leader) {
    out += "<td class=\"leader\">&#8211;</td>";
    return;
  }
  out += "<td class=\"leader\">";
  add_player_link(out, leader->player);
  out += "<span class=\"score\">";
  html::append_grouped(out, leader->score);
  out += "</span></td>";
}

// Each chart with its note count, its length and the leaders of its two boards.
std::string charts_table(const std::vector<ChartSummary>& charts, const std::vector<std::optional<web::BoardRow>>& normal,
                         const std::vector<std::optional<web::BoardRow>>& hard) {
  if (charts.empty()) return "<p class=\"empty\">No charts the game plays.</p>";
  std::string out =
      "<table class=\"board charts\"><thead><tr><th>Chart</th><th class=\"notes\">Notes</th>"
      "<th class=\"length\">Length</th><th class=\"leader\">Normal</th><th class=\"leader\">Hard</th></tr></thead>"
      "<tbody>";
  for (std::size_t i = 0; i < charts.size(); ++i) {
    const ChartSummary& c = charts[i];
    out += "<tr><td class=\"style\">";
    out += chart_link(c.identity, level_hexagon(c) + (c.style == 2 ? "Double" : "Single"));
    out += "</td><td class=\"notes\">";
    html::append_grouped(out, static_cast<std::int64_t>(c.notes));
    out += "</td><td class=\"length\">";
    out += html::minutes_seconds(c.seconds);
    out += "</td>";
    // `normal` and `hard` are read by the chart's index and need one entry for each chart, empty
    // where nobody has played. song_page fills them that way.
    add_leader_cell(out, normal[i]);
    add_leader_cell(out, hard[i]);
    out += "</tr>";
  }
  out += "</tbody></table>";
  return out;
}

// One board: place, player, score, grade, date and the replay to download.
std::string board_table(const std::vector<web::BoardRow>& rows) {
  if (rows.empty()) return "<p class=\"empty\">Nobody has played this chart with this judging yet.</p>";
  std::string out =
      "<table class=\"board scores\"><thead><tr><th class=\"rank\">#</th><th>Player</th><th class=\"score\">Score"
      "</th><th class=\"grade\">Grade</th><th class=\"date\">Date</th><th class=\"replay\">Replay</th></tr></thead>"
      "<tbody>";
  out.reserve(rows.size() * 480);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const web::BoardRow& r = rows[i];
    // The place is the row's position, not a stored rank, so `rows` must start at the top of the
    // board and be in its order.
    out += i < 3 ? "<tr class=\"podium\"><td class=\"rank\">" : "<tr><td class=\"rank\">";
    out += std::to_string(i + 1);
    out += "</td><td class=\"name\">";
    add_flag(out, r.country);
    add_player_link(out, r.player);
    out += "</td>";
    add_play_cells(out, r.score, r.grade, r.played_at);
    out += "<td class=\"replay\"><a download href=\"/pm/ranking/get_replay.php?play=";
    out += r.play;
    out += "\">Replay</a></td></tr>";
  }
  out += "</tbody></table>";
  return out;
}

std::string style_name(std::int64_t style) { return style == 2 ? "Double" : "Single"; }

// Accepts lower case only. What passes can go unescaped into addresses, cache keys and messages,
// which the pages of charts rely on.
bool is_chart_identity(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string level_hexagons(const std::vector<ChartSummary>& charts) {
  std::string out = "<span class=\"levels\">";
  for (const auto& c : charts) out += level_hexagon(c);
  return out + "</span>";
}

std::string banner_of(const CatalogueSong* tune, const std::string& digest) {
  // The test for an own banner is the same as in the constructor, which registers that address
  // just for tunes that have one; `tune` may be null for a song outside the catalogue.
  std::string source = tune && !tune->banner_png.empty() ? "/songs/" + digest + "/banner.png" : "/web/banner.png";
  return "<img class=\"banner\" src=\"" + source + "\" alt=\"\" width=\"345\" height=\"195\">";
}

// The page number of "?page=N": 1 when absent; nothing when it is no whole number from 1.
std::optional<std::int64_t> page_number(const Params& query) {
  if (query.count("page") == 0) return 1;
  // Given twice, it is refused rather than one of the two being picked.
  if (query.count("page") > 1) return std::nullopt;
  const std::string& text = query.find("page")->second;
  // Digits alone rule out signs and blanks, and seven of them cannot overflow the conversion
  // below. "0000050" passes and means 50.
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::int64_t page = std::stoll(text);
  // Catches what the digits allow: "0" at one end and "1000001" at the other.
  if (page < 1 || page > last_page) return std::nullopt;
  return page;
}

// The ids of the places from `first` (from 0) on.
std::vector<std::int64_t> first_places(const StandingsSnapshot& standings, std::int64_t first, std::int64_t count) {
  // Past the last player there is nothing to give, and forming the iterator below would be
  // invalid. `first` must not be negative.
  if (first >= standings.players()) return {};
  auto begin = standings.accounts.begin() + first;
  // Cut at the end of the list: with 120 players, 50 places from 100 on give the last 20.
  return {begin, begin + std::min(count, standings.players() - first)};
}

bool is_digest(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

// Reads the files and banners into memory once, so a change on disk shows after a restart. A
// missing file is no failure: it is added to the problems for the caller to report, and its
// address is then answered like an unknown one.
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
    // Has to be computed before the body is moved into the map on the next line.
    std::string etag = etag_of(*body);
    files_[file.address] = {file.content_type, std::move(*body), std::move(etag)};
  }
  for (const auto& song : catalogue_.songs) {
    if (song.banner_png.empty()) continue;
    // Banners go into the same map as the web files, so answer() finds them before render() sees
    // an address that starts with "/songs/".
    files_["/songs/" + song.digest + "/banner.png"] = {"image/png", song.banner_png, etag_of(song.banner_png)};
  }
}

// Turns a path and query into a complete reply. Files come first, pages after them, and the same
// headers go on every reply, a 304 included.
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
  // Just a 200 can become a 304. A "not found" page that went through cached() has a tag as well,
  // but is sent whole each time.
  if (page.status == 200 && !page.etag.empty() && tag_matches(if_none_match, page.etag)) {
    reply.status = 304;
    return reply;
  }
  reply.status = page.status;
  reply.content_type = page.content_type;
  reply.body = std::move(page.body);
  return reply;
}

// Returns the page kept under `key`, or makes it. Under the lock a request either finds a page
// less than a second old, perhaps still being rendered, or enters its own promise for others to
// find. Waiting and rendering happen after the lock is given back, so a slow page does not hold up
// the rest.
template <class Make>
WebPages::Rendered WebPages::cached(const std::string& key, Make make) {
  const auto now = std::chrono::steady_clock::now();
  auto fresh = [&](const PageCache& cache) -> std::shared_ptr<const PendingPage> {
    auto hit = cache.find(key);
    // The age counts from the start of the render, not its end: a page that took longer than a
    // second is already too old for newcomers when it is done, though those who waited for it
    // still get it.
    if (hit == cache.end() || now - hit->second.rendered_at >= std::chrono::seconds(1)) return nullptr;
    return hit->second.page;
  };
  // A page that many ask for at once (the front page, a full board, as its second ends)
  // is rendered once: the others wait for that render, which began after they asked.
  std::promise<std::shared_ptr<const Rendered>> rendering;
  // Held by a shared pointer so that waiters keep it after it leaves the cache, and so that the
  // clean-up below can tell this very entry from a later one under the same key.
  auto mine = std::make_shared<const PendingPage>(PendingPage{rendering.get_future().share()});
  std::shared_ptr<const PendingPage> found;
  {
    PageCache dropped;  // freed once the lock is given back
    std::lock_guard lock(cache_mutex_);
    found = fresh(cache_);
    if (!found) found = fresh(older_cache_);
    if (!found) {
      // Pages are dropped a whole map at a time instead of being checked one by one. A page
      // entered 0.9 seconds after the map began is moved to the older map at 1.0 and can still be
      // found there until 1.9. What is dropped went in before the current map began, and has had
      // its second.
      if (now - cache_started_ >= std::chrono::seconds(1)) {
        dropped.swap(older_cache_);
        older_cache_.swap(cache_);
        cache_started_ = now;
      }
      // With the map full the page is still rendered, but for this request alone. An outdated
      // entry with the same key is replaced.
      if (cache_.size() < max_cached_pages) cache_[key] = {now, mine};
    }
  }
  if (found) return *found->page.get();  // a failed render throws here too
  try {
    // The maker supplies status and body; type, caching and tag are filled in here. All of it must
    // be done before set_value, because from then on other threads read the page.
    auto page = std::make_shared<Rendered>(make());
    page->content_type = html_type;
    page->cache_control = page_cache;
    page->etag = etag_of(page->body);
    rendering.set_value(page);
    return *page;
  } catch (...) {
    // Those who wait for this render get the same exception; without it they would be told merely
    // that the promise was broken.
    rendering.set_exception(std::current_exception());
    // The next request for the page renders it again.
    std::lock_guard lock(cache_mutex_);
    // Both maps are searched because the entry may have been moved to the older one during the
    // render. Comparing with `mine` spares a newer entry that another request has put under the
    // key since.
    for (PageCache* cache : {&cache_, &older_cache_}) {
      auto entry = cache->find(key);
      if (entry != cache->end() && entry->second.page == mine) cache->erase(entry);
    }
    // Goes on to render(), which makes a 503 of a DatabaseError; other exceptions leave the class.
    throw;
  }
}

void WebPages::forget_cached() {
  // The standings go first: were the pages dropped before them, a request in between could render
  // a page from the old standings and keep it.
  standings_.forget();
  PageCache dropped, older_dropped;  // freed once the lock is given back
  // A render in progress is not interrupted: its waiters hold their own pointer to it, but
  // requests from now on no longer find it.
  std::lock_guard lock(cache_mutex_);
  dropped.swap(cache_);
  older_dropped.swap(older_cache_);
}

namespace {

// The heading and message are put in as HTML, so anything that came from a request must be escaped
// by the caller, as player_page does.
std::string error_body(const std::string& heading, const std::string& message) {
  return page_shell(heading, "<section class=\"panel notice error\"><h1>" + heading + "</h1><p>" + message +
                                 "</p><p><a href=\"/\">Back to the front page</a></p></section>");
}

}  // namespace

// Maps an address to a page. The query is checked and brought to one form before it becomes part
// of a cache key, and each kind of page has its own first word in the key, so that "player X" and
// "search X" cannot meet. An address that fails its check falls through to the 404 at the end.
WebPages::Rendered WebPages::render(const std::string& path, const Params& query) {
  auto error = [](int status, const std::string& heading, const std::string& message) {
    // Errors made here have no tag and are not kept: they cost no query, and keeping them would
    // fill the cache with bad addresses.
    return Rendered{status, html_type, error_body(heading, message), {}, page_cache};
  };
  try {
    if (path == "/") return cached("/", [&] { return home_page(); });
    if (path == "/ranking") {
      auto page = page_number(query);
      if (!page) return error(400, "Bad page number", "The page number must be a whole number from 1.");
      // The key holds the parsed number, so "/ranking", "?page=1" and "?page=01" share one kept
      // page.
      return cached("ranking " + std::to_string(*page), [&] { return ranking_page(*page); });
    }
    if (path == "/songs") {
      std::optional<std::string> after;
      if (auto given = query.find("after"); given != query.end()) after = given->second;
      // An `after` that is given but empty is refused too, since it is no digest; the first page
      // is asked for without it.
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
      // The bytes must be read as unsigned: where char is signed, those of characters beyond ASCII
      // would be negative and fail the test for control characters.
      for (unsigned char c : text) printable = printable && c >= 0x20 && c != 0x7f;
      if (!printable) {
        return error(400, "Bad search",
                     "Search for up to " + std::to_string(max_search_chars) +
                         " characters of text, without control characters.");
      }
      auto first = text.find_first_not_of(' ');
      // Cuts the blanks at both ends: for "  ab " the first character is at 2 and the last at 3,
      // which gives a length of 2. Blanks alone become the empty search, for which search_page
      // shows a hint.
      text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
      return cached("search " + text, [&] { return search_page(text); });
    }
    if (path.starts_with("/players/")) {
      // Raised to upper case before the key is made, so both spellings of an address share one
      // page. The 9 is the length of "/players/".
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
    // The address of a banner that is not in the file map ends up here as well, fails the digest
    // test and gets the 404.
    if (path.starts_with("/songs/") && is_digest(path.substr(7))) {
      std::string digest = path.substr(7);
      return cached("song " + digest, [&] { return song_page(digest); });
    }
    return error(404, "Not found", "There is no page at this address.");
  } catch (const DatabaseError& e) {
    report_error(printable(path) + ": " + e.what());
    // Not kept either: cached() has removed the failed entry, so the next request tries the
    // database again.
    return error(503, "Not available", "The game server cannot read its database just now. Try again in a moment.");
  }
}

WebPages::Rendered WebPages::home_page() {
  // Taken before the connection, because the standings are built on the same pool: a request that
  // holds one connection should not have to wait for a second.
  auto standings = standings_.current();
  std::vector<web::RankedPlayer> top;
  std::vector<web::SongRecord> newest;
  {
    auto db = pool_.acquire();
    // The last argument is the rank of the first player in the list.
    top = web::players_in_order(*db, first_places(*standings, 0, front_page_rows), 1);
    newest = web::newest_records(*db, front_page_rows);
  }
  // The operator may change the notice at any time: it is read with the page.
  const auto notice = engine::IniFile::load((content_ / "news_update.ini").string());
  std::string news;
  // Both switches must be "1". The default "0" means that a notice without them is not shown.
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
  // Type, tag and caching are left empty here and in the other page makers, as cached() fills them
  // in.
  return {200, {}, page_shell("Home", content), {}, {}};
}

WebPages::Rendered WebPages::ranking_page(std::int64_t page) {
  auto standings = standings_.current();
  const std::int64_t players = standings->players();
  // Page 3 starts at place 100, counted from 0, and so shows the ranks from 101 on.
  const std::int64_t first = (page - 1) * ranking_page_size;
  auto rows = web::players_in_order(*pool_.acquire(), first_places(*standings, first, ranking_page_size), first + 1);
  // Rounded up: 101 players need (101 + 49) / 50 = 3 pages. With no players there is still one
  // page, so that the plain address shows an empty table and not an error.
  const std::int64_t pages = std::max<std::int64_t>(1, (players + ranking_page_size - 1) / ranking_page_size);
  if (page > pages) {
    // The number was well formed but lies past the end, so this is a 404 and not the 400 of
    // render(). The query above was then given an empty list of places.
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
  // Asked for after the block has given the connection back, for the same reason as in home_page.
  const std::int64_t rank = profile ? standings_.current()->rank_of(profile->account, profile->score) : 0;
  if (!profile) {
    return {404, {}, error_body("Player not found", "No player has the user id " + escape(player) + "."), {}, {}};
  }
  const auto& p = *profile;
  // Name, value and extra are written as HTML; the values passed below are numbers, dates and the
  // progress bar.
  auto stat = [](const std::string& name, const std::string& value, const std::string& extra = {}) {
    return "<div class=\"stat\"><dt>" + name + "</dt><dd>" + value + extra + "</dd></div>";
  };
  std::string experience = grouped(p.xp) + " / " + grouped(p.xp_max);
  // The bar needs a maximum above 0 and a value within it: 120 of 100 is drawn as 100, and a
  // maximum of 0 is raised to 1. The text beside it shows the numbers as they are stored.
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
  // The holder's column is left out, as each record in this table belongs to the player of the
  // page.
  content += "<div class=\"columns\">" + section("Grades", grade_list) +
             section("World records held", records_table(records, false)) + "</div>";
  content += section("Best plays", bests_table(bests));
  return {200, {}, page_shell(p.player, content), {}, {}};
}

std::string WebPages::bests_table(const std::vector<web::PlayerBest>& bests) const {
  if (bests.empty()) return "<p class=\"empty\">No plays on the boards yet.</p>";
  std::string out =
      "<table class=\"board bests\"><thead><tr><th>Chart</th><th class=\"score\">Score</th><th class=\"grade\">"
      "Grade</th><th class=\"date\">Date</th></tr></thead><tbody>";
  out.reserve(bests.size() * 480);
  for (const auto& b : bests) {
    const CatalogueSong* tune = catalogue_.find(b.song_digest);
    // Falls back step by step: the catalogue's title, then the one that came with the play, then
    // the digest, so that the link has some text to click.
    const std::string& title = tune ? tune->title : b.title.empty() ? b.song_digest : b.title;
    out += "<tr><td class=\"name\">";
    add_song_link(out, b.song_digest, title);
    out += "<span class=\"artist\">";
    // Charts are numbered from 0 in the data and from 1 on the page.
    out += chart_link(b.chart, style_name(b.style) + " chart " + std::to_string(b.chart_number + 1) + ", " +
                                   b.judging + " judging");
    out += "</span></td>";
    add_play_cells(out, b.score, b.grade, b.played_at);
    out += "</tr>";
  }
  out += "</tbody></table>";
  return out;
}

WebPages::Rendered WebPages::chart_page(const std::string& identity) {
  // A chart of the tunes is known without any play; any other by the plays of it.
  std::string digest, title, heading;
  for (const auto& tune : catalogue_.songs) {
    // The test for an empty digest ends the search at the first match; for the tunes that follow,
    // this loop then does nothing.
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
      // Outside the catalogue a chart is known through its plays, which also tell the song, style
      // and number for the heading.
      auto place = web::chart_place(*db, identity);
      if (!place) {
        return {404, {}, error_body("Chart not found", "The server knows no chart " + identity + "."), {}, {}};
      }
      digest = place->song_digest;
      auto record = web::record_of_song(*db, digest);
      // The record supplies the title; a song that has plays but no record is shown by its digest.
      title = record ? record->title : digest;
      heading = style_name(place->style) + " chart " + std::to_string(place->chart_number + 1);
    }
    normal = web::board_rows(*db, identity, "normal", board_rows_shown);
    hard = web::board_rows(*db, identity, "hard", board_rows_shown);
  }
  // The whole board is counted, not the rows read above, which stop at 50. This waits until the
  // connection is back in the pool.
  normal_count = boards_.current(identity, "normal")->players();
  hard_count = boards_.current(identity, "hard")->players();
  auto count = [](std::int64_t n) {
    return "<p class=\"summary\">" + grouped(n) + " player" + (n == 1 ? "" : "s") + ", best play each.</p>";
  };
  // `heading` may hold the markup of a hexagon and is put in as it is, while song_link escapes the
  // title.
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
    // One more song than is shown: if 51 come back there is a next page, and the extra one is
    // taken off again below.
    songs = web::songs_by_title(*db, after, songs_page_size + 1, tunes);
    // Only an empty page can come from a digest that no record has.
    if (after && songs.empty() && !web::record_of_song(*db, *after)) {
      return {404, {}, error_body("No such page", "No song with a record has the digest " + *after + "."), {}, {}};
    }
  }
  const bool has_next = static_cast<std::int64_t>(songs.size()) > songs_page_size;
  if (has_next) songs.pop_back();
  std::string content;
  // The tunes' cards stand on the first page only; the later ones carry on with the table alone.
  if (!after) {
    std::string cards = "<ul class=\"tunes\">";
    for (const auto& tune : catalogue_.songs) {
      cards += "<li><a href=\"/songs/" + tune.digest + "\">" + banner_of(&tune, tune.digest) +
               "<span class=\"title\">" + escape(tune.title) + "</span><span class=\"artist\">" +
               escape(shown_text(tune.artist)) + "</span></a>" + level_hexagons(tune.charts) + "</li>";
    }
    content += section("The original tunes", cards + "</ul>");
  }
  std::string table;
  if (songs.empty()) {
    table = "<p class=\"empty\">No other songs have records yet.</p>";
  } else {
    table = "<table class=\"board songs\"><thead><tr><th>Song</th><th>Record holder</th>"
            "<th class=\"score\">Record</th></tr></thead><tbody>";
    table.reserve(songs.size() * 320);
    for (const auto& s : songs) {
      table += "<tr><td class=\"name\">";
      add_song_link(table, s.digest, s.title);
      table += "<span class=\"artist\">";
      html::append_escaped(table, s.artist);
      table += "</span></td><td class=\"holder\">";
      add_player_link(table, s.player);
      table += "</td><td class=\"score\">";
      html::append_grouped(table, s.score);
      table += "</td></tr>";
    }
    table += "</tbody></table>";
  }
  // Songs are paged by the last one shown, so that a page deep in the list costs no more
  // than the first.
  std::string pages = "<nav class=\"pager\" aria-label=\"Pages\">";
  if (after) pages += "<a href=\"/songs\">&#8249; First page</a>";
  // After the extra song is removed, the last in the list is the last one shown, and the next page
  // starts behind it. With `has_next` the list cannot be empty.
  if (has_next) pages += "<a rel=\"next\" href=\"/songs?after=" + songs.back().digest + "\">Next &#8250;</a>";
  content += section("Songs from the players' records", table + pages + "</nav>");
  return {200, {}, page_shell("Songs", content), {}, {}};
}

WebPages::Rendered WebPages::song_page(const std::string& digest) {
  const CatalogueSong* tune = catalogue_.find(digest);
  auto record = web::record_of_song(*pool_.acquire(), digest);
  // Either source is enough for a page. From here on a missing tune means that there is a record,
  // which the lines below rely on.
  if (!tune && !record) {
    return {404, {}, error_body("Song not found", "The server knows no song with the digest " + digest + "."), {}, {}};
  }
  std::string title = tune ? tune->title : record->title;
  std::string artist = shown_text(tune ? tune->artist : record->artist);
  std::string maker = shown_text(tune ? tune->credit : record->step_maker);
  // Title, artist and maker are escaped here, where they are put in, and the plain title goes to
  // page_shell, which escapes it itself.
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
    // For a song outside the catalogue the charts are worked out from its stored file, using the
    // connection already held and not a second one.
    if (!tune) charts = charts_of_played_song(*db, digest);
    for (const ChartSummary& chart : charts) {
      auto leader = [&](const char* judging) -> std::optional<web::BoardRow> {
        // Asks for one row, the top of the board, once for each chart and judging.
        auto rows = web::board_rows(*db, chart.identity, judging, 1);
        if (rows.empty()) return std::nullopt;
        return rows.front();
      };
      // One entry for each chart in both lists, also where there is no leader, because
      // charts_table reads them by index.
      normal.push_back(leader("normal"));
      hard.push_back(leader("hard"));
    }
  }
  content += section("Charts", charts.empty() ? "<p class=\"empty\">The server has not seen this song's file.</p>"
                                              : charts_table(charts, normal, hard));
  content += "</div>";
  return {200, {}, page_shell(title, content), {}, {}};
}

// Gives the charts of a song that is known through plays, and keeps them so that its file is read
// and worked through once. The caller lends its connection.
std::vector<ChartSummary> WebPages::charts_of_played_song(Connection& db, const std::string& digest) {
  {
    // Held for the lookup alone; the list is copied out before the lock ends, since another thread
    // may clear the map right after.
    std::lock_guard lock(song_charts_mutex_);
    if (auto known = song_charts_.find(digest); known != song_charts_.end()) return known->second;
  }
  auto file = web::stored_song_file(db, digest);
  if (!file) return {};  // a later play may bring it
  // Done without the lock, as it may take a while. Two threads can do the same work at once;
  // emplace then keeps the first result, and both return their own copy.
  std::vector<ChartSummary> charts = summarise_charts(*file, digest);
  std::lock_guard lock(song_charts_mutex_);
  // At the limit everything is dropped and collected anew, which needs no record of what was used
  // last.
  if (song_charts_.size() >= max_kept_songs) song_charts_.clear();
  song_charts_.emplace(digest, charts);
  return charts;
}

WebPages::Rendered WebPages::search_page(const std::string& text) {
  std::string content;
  if (text.empty()) {
    content = section("Search", "<p class=\"empty\">Type the start of a user id or of a song's title.</p>");
    return {200, {}, page_shell("Search", content), {}, {}};
  }
  // Each search needs its own form: user ids are stored in upper case, while the tunes' titles are
  // compared in lower case.
  const std::string upper = chart::upper_case(text);
  const std::string lowered = web::ascii_lower(text);
  std::vector<web::RankedPlayer> players;
  std::vector<web::SongRecord> songs;
  for (const auto& tune : catalogue_.songs) {
    // The tunes are few and in memory, so the text may stand anywhere in the title; songs from the
    // database are found by the start of theirs.
    if (web::ascii_lower(tune.title).find(lowered) != std::string::npos) {
      // The remaining fields are left empty: the list below shows digest, title and artist.
      songs.push_back({tune.digest, tune.title, shown_text(tune.artist), {}, 0, 0, {}});
    }
  }
  {
    auto db = pool_.acquire();
    players = web::players_starting_with(*db, upper, search_results);
    for (auto& song : web::songs_starting_with(*db, text, search_results)) {
      // Tunes were already taken from the catalogue above; one that has a record as well would
      // otherwise be listed twice.
      if (!catalogue_.find(song.digest)) songs.push_back(std::move(song));
    }
  }
  std::string player_list =
      players.empty() ? "<p class=\"empty\">No player's user id starts so.</p>" : "<ul class=\"found\">";
  for (const auto& p : players) {
    player_list += "<li>";
    add_flag(player_list, p.country);
    add_player_link(player_list, p.player);
    player_list += "<span class=\"level\">Lv. ";
    player_list += std::to_string(p.level);
    player_list += "</span></li>";
  }
  if (!players.empty()) player_list += "</ul>";
  std::string song_list = songs.empty() ? "<p class=\"empty\">No song's title starts so.</p>" : "<ul class=\"found\">";
  for (const auto& s : songs) {
    song_list += "<li>";
    add_song_link(song_list, s.digest, s.title);
    song_list += "<span class=\"artist\">";
    html::append_escaped(song_list, s.artist);
    song_list += "</span></li>";
  }
  if (!songs.empty()) song_list += "</ul>";
  content = "<div class=\"columns\">" + section("Players", player_list) + section("Songs", song_list) + "</div>";
  // The text goes in plain, as title and to fill the search box again; page_shell escapes both.
  return {200, {}, page_shell("Search: " + text, content, text), {}, {}};
}

}  // namespace pellomira::server

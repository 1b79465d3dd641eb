// The server's web pages: the front page, the ranking, the players, the songs, the charts'
// boards and a search,
// rendered here as plain HTML and CSS in the game's look, plus the few pictures, fonts and
// the style sheet they use. The HTTP front hands over the decoded path and query and sends
// back what answer() gives.
//
// Every page is kept for a second per address, like the game's ranking, and carries an
// ETag; a request naming that tag gets 304. The pages run no script at all, and their
// Content-Security-Policy says so.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pages/web_queries.hpp"
#include "scores/song_catalogue.hpp"
#include "scores/standings.hpp"
#include "storage/database.hpp"

namespace pellomira::server {

struct PageReply {
  int status = 200;
  std::string content_type;
  std::string body;  // empty for 304
  std::vector<std::pair<std::string, std::string>> headers;
};

class WebPages {
 public:
  // Reads the tune packs and the page files (style sheet, pictures, fonts) from the
  // content folder once; what is missing is listed in problems().
  WebPages(ConnectionPool& pool, const std::filesystem::path& content, BoardStandings& boards);

  // `path` is decoded; `if_none_match` is the request's If-None-Match header, if any.
  PageReply answer(const std::string& path, const std::multimap<std::string, std::string>& query,
                   const std::string& if_none_match);

  const std::vector<std::string>& problems() const { return problems_; }

  // Something the pages show changed: every kept page and the standings are dropped.
  void forget_cached();

 private:
  struct Rendered {
    int status = 200;
    std::string content_type, body, etag, cache_control;
  };
  struct File {
    std::string content_type, body, etag;
  };

  Rendered render(const std::string& path, const std::multimap<std::string, std::string>& query);
  // The page for `key` (the route and the values it reads), from the cache while it is
  // younger than a second.
  template <class Make>
  Rendered cached(const std::string& key, Make make);

  Rendered home_page();
  Rendered ranking_page(std::int64_t page);
  Rendered player_page(const std::string& player);
  Rendered songs_page(const std::optional<std::string>& after);
  Rendered song_page(const std::string& digest);
  Rendered chart_page(const std::string& identity);
  std::string bests_table(const std::vector<web::PlayerBest>& bests) const;
  Rendered search_page(const std::string& text);
  // The charts of a song whose file a play brought; none while the server has no file.
  std::vector<ChartSummary> charts_of_played_song(Connection& db, const std::string& digest);

  ConnectionPool& pool_;
  Standings standings_;
  BoardStandings& boards_;
  std::filesystem::path content_;
  SongCatalogue catalogue_;
  std::map<std::string, File, std::less<>> files_;  // "/web/style.css", "/songs/DIGEST/banner.png"
  std::vector<std::string> problems_;
  // A song's file never changes (its digest names its bytes): its charts are read from it
  // once, not at every visit of its page.
  std::mutex song_charts_mutex_;
  std::map<std::string, std::vector<ChartSummary>, std::less<>> song_charts_;

  // Pages rendered in this second and in the one before: once a second the older half is
  // dropped whole (and freed outside the lock), so that no request waits on a sweep. A page
  // goes in as its render starts; a change drops both halves, renders under way included.
  struct PendingPage {
    std::shared_future<std::shared_ptr<const Rendered>> page;
  };
  struct CachedPage {
    std::chrono::steady_clock::time_point rendered_at;  // when its render started
    std::shared_ptr<const PendingPage> page;
  };
  using PageCache = std::map<std::string, CachedPage>;
  std::mutex cache_mutex_;
  PageCache cache_, older_cache_;
  std::chrono::steady_clock::time_point cache_started_;
};

}  // namespace pellomira::server

/*
 * Fetches the news, writes it to a file and reads it back through a timer to show it. create
 * starts the request, async_http stores the reply, and read_notice decides on the message box.
 * news_shown, shared through Game, stops further requests in this run.
 */
#include "online/news_notice.hpp"

#include "engine/core/files.hpp"
#include "engine/core/ini.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"

namespace online {
namespace {

std::string notice_file(const game::Game& game) { return game.paths.private_dir + "/news_update.ini"; }

}  // namespace

void NewsNotice::create() {
  const game::Game& g = game();
  if (g.news_shown || !engine::network_available(g.paths.server)) return;
  request_ = engine().http().get(g.paths.server + news_request().path, read_news_reply);
}

void NewsNotice::async_http(const engine::HttpEvent& event) {
  // Progress events keep request_, so the completion that follows is still recognised.
  if (request_ == 0 || event.id != request_ || event.kind == engine::HttpEvent::progress) return;
  request_ = 0;
  const auto* notice = std::any_cast<std::string>(&event.content);
  if (event.kind != engine::HttpEvent::completed || event.status != 200 || !notice) return;
  if (!engine::write_file_atomic(notice_file(game()), *notice)) {
    engine::log_line("news: cannot keep the notice in " + notice_file(game()));
    return;
  }
  read_timer_.start(1);
}

void NewsNotice::read_notice() {
  game::Game& g = game();
  const engine::IniFile notice = engine::IniFile::load(notice_file(g));
  // Without connect = 1 news_shown stays false and a later opening asks again. With it, the flag
  // is set even when there is no news to show.
  if (notice.read_real("connect", "connect", 0) != 1 || g.news_shown) return;
  g.news_shown = true;
  const std::string text = notice.read_string("news", "newstext", "");
  if (notice.read_real("news", "available", 0) == 1 && !text.empty()) engine().dialogs().show_message(text);
}

}  // namespace online

/*
 * Creates an object on the given screen for each service, which then does its work through its own
 * events.
 */
#include "online/online_client.hpp"

#include "engine/screen.hpp"
#include "online/news_notice.hpp"
#include "online/play_submission.hpp"

namespace online {

void OnlineClient::submit_play(engine::Screen& play_screen) { play_screen.create<PlaySubmission>(); }

void OnlineClient::check_news(engine::Screen& screen) {
  if (!game_.news_shown) screen.create<NewsNotice>();
}

}  // namespace online

#include "online/online_client.hpp"

#include "engine/screen.hpp"
#include "online/accounts.hpp"
#include "online/news_notice.hpp"
#include "online/record_submission.hpp"

namespace online {

void OnlineClient::save_profile() { online::save_profile(game_); }

void OnlineClient::submit_record(engine::Screen& play_screen) { play_screen.create<RecordSubmission>(); }

void OnlineClient::check_news(engine::Screen& screen) {
  if (!game_.news_shown) screen.create<NewsNotice>();
}

}  // namespace online

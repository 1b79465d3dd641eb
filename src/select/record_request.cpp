/*
 * Asks the server for a song's world record and turns the reply into a WorldRecord. send() notes
 * the id of its request, and take_reply() matches events against that id, where 0 means that no
 * question is under way.
 */
#include "select/record_request.hpp"

#include "engine/core/log.hpp"
#include "game/server_api.hpp"

namespace selection {

std::string RecordRequest::url(const std::string& server, const std::string& song_digest) {
  return server + online::record_query(song_digest).path;
}

void RecordRequest::send(engine::HttpClient& http, const std::string& server, const std::string& song_digest) {
  url_ = url(server, song_digest);
  retries_ = 0;
  // An earlier request is not cancelled; its events stop matching once the id is overwritten.
  id_ = http.get(url_, online::read_reply);
  ++requests_sent_;
}

bool RecordRequest::take_reply(engine::HttpClient& http, const engine::HttpEvent& event, WorldRecord& record) {
  if (id_ == 0 || event.id != id_ || event.kind == engine::HttpEvent::progress) return false;
  // Cleared before the reply is read, so the question counts as closed unless a retry below sets a
  // new id.
  id_ = 0;
  const auto* read = std::any_cast<online::Json>(&event.content);
  if (event.kind == engine::HttpEvent::failed || !read) {
    engine::log_line("selection: no world record from " + engine::url_for_log(url_) + ": " +
                     (event.error.empty() ? "an empty reply" : event.error));
    // Only a record still being asked for falls back to unknown; one already told stays.
    if (record.state == WorldRecord::State::asking) record.state = WorldRecord::State::unknown;
    return true;
  }
  const online::Json& reply = *read;
  if (reply.is_discarded()) {
    // With the first request this makes four at most.
    if (retries_ < most_retries) {
      ++retries_;
      id_ = http.get(url_, online::read_reply);
      ++requests_sent_;
    } else {
      engine::log_line("selection: the world record reply of " + engine::url_for_log(url_) +
                       " is still not JSON after " + std::to_string(most_retries) + " tries");
      if (record.state == WorldRecord::State::asking) record.state = WorldRecord::State::unknown;
    }
    return true;
  }
  const std::optional<online::WorldRecord> told = online::read_world_record(reply);
  if (!told) {
    if (record.state == WorldRecord::State::asking) record.state = WorldRecord::State::unknown;
    return true;
  }
  record.score = told->score;
  record.holder = told->holder;
  // A score of 0 without a holder means nobody has set a record yet.
  record.state = told->score == 0 && told->holder.empty() ? WorldRecord::State::none_yet : WorldRecord::State::held;
  return true;
}

}  // namespace selection

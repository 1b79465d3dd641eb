#include "select/record_request.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/flat_json.hpp"
#include "engine/core/log.hpp"
#include "game/game.hpp"

namespace selection {
namespace {

// The reply read on the worker thread: its status, the score and the holder's user id.
std::any read_record_reply(std::string_view body) {
  return engine::read_flat_json(body, [](std::string_view key) -> std::optional<std::size_t> {
    if (key == "player") return game::max_user_id_chars;
    if (key == "return" || key == "score") return 20;  // a number sent as a text
    return std::nullopt;
  });
}

}  // namespace

std::string RecordRequest::url(const std::string& server, const std::string& song_digest) {
  return server + engine::build_query("/pm/ranking/get_record.php", {{"song_md5", song_digest}});
}

void RecordRequest::send(engine::HttpClient& http, const std::string& server, const std::string& song_digest) {
  url_ = url(server, song_digest);
  retries_ = 0;
  id_ = http.get(url_, read_record_reply);
  ++requests_sent_;
}

bool RecordRequest::take_reply(engine::HttpClient& http, const engine::HttpEvent& event, WorldRecord& record) {
  if (id_ == 0 || event.id != id_ || event.kind == engine::HttpEvent::progress) return false;
  id_ = 0;
  const auto* read = std::any_cast<nlohmann::json>(&event.content);
  if (event.kind == engine::HttpEvent::failed || !read) {
    engine::log_line("selection: no world record from " + engine::url_for_log(url_) + ": " +
                     (event.error.empty() ? "an empty reply" : event.error));
    if (record.state == WorldRecord::State::asking) record.state = WorldRecord::State::unknown;
    return true;
  }
  const nlohmann::json& reply = *read;
  if (reply.is_discarded()) {
    if (retries_ < most_retries) {
      ++retries_;
      id_ = http.get(url_, read_record_reply);
      ++requests_sent_;
    } else {
      engine::log_line("selection: the world record reply of " + engine::url_for_log(url_) +
                       " is still not JSON after " + std::to_string(most_retries) + " tries");
      if (record.state == WorldRecord::State::asking) record.state = WorldRecord::State::unknown;
    }
    return true;
  }
  const auto number = [](const nlohmann::json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return std::atof(v.get<std::string>().c_str());
    return 0.0;
  };
  if (!reply.is_object() || !reply.contains("return") || number(reply["return"]) != 1) {
    if (record.state == WorldRecord::State::asking) record.state = WorldRecord::State::unknown;
    return true;
  }
  const double score = reply.contains("score") ? number(reply["score"]) : 0;
  const std::string holder =
      reply.contains("player") && reply["player"].is_string() ? reply["player"].get<std::string>() : "";
  record.score = score;
  record.holder = holder;
  record.state = score == 0 && holder.empty() ? WorldRecord::State::none_yet : WorldRecord::State::held;
  return true;
}

}  // namespace selection

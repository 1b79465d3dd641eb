#pragma once
// The world record of a song, asked of the game server. One request at a time: a new
// question replaces the one before, whose late reply is then ignored. A reply that is not
// JSON is asked again, at most three times.
#include <string>

#include "engine/core/http.hpp"

namespace selection {

struct WorldRecord {
  enum class State { unknown, asking, held, none_yet };
  State state = State::unknown;  // unknown: never asked, or the server did not say
  double score = 0;
  std::string holder;
};

class RecordRequest {
 public:
  static constexpr int most_retries = 3;

  // The address of the question for the song with this digest.
  static std::string url(const std::string& server, const std::string& song_digest);

  void send(engine::HttpClient& http, const std::string& server, const std::string& song_digest);
  // Takes a reply to the question under way; false for any other event. `record` changes
  // only when the server told the record (or that there is none yet).
  bool take_reply(engine::HttpClient& http, const engine::HttpEvent& event, WorldRecord& record);
  int requests_sent() const { return requests_sent_; }

 private:
  std::string url_;
  int id_ = 0, retries_ = 0, requests_sent_ = 0;
};

}  // namespace selection

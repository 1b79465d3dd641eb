#pragma once
// The game server's requests and replies. This file is the one place that spells the
// server's paths, query keys and reply fields; the rest of the game asks for a request by
// what it does and reads replies through the functions below.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/game.hpp"

namespace online {

using Json = nlohmann::json;

// What a record names of its song.
struct SongIdentity {
  std::string title, artist, step_maker, digest;
};

// A change of account data: the new values, and the password that proves the change.
struct AccountChange {
  std::string user_id, password, email;
  int country = 0;
};

// Each gives the path and query that follow the server's address; every value is
// percent-encoded, the keys in the order the server expects them.
std::string ranking_request();
std::string record_query(const std::string& song_digest);
std::string record_submission(const SongIdentity& song, double score, const game::Profile& player);
std::string login_request(const std::string& user_id, const std::string& password);
std::string password_recovery_request(const std::string& email, const std::string& user_id);
std::string registration_request(const game::Profile& account);
std::string account_change_request(const game::Profile& current, const AccountChange& change);
std::string profile_save_request(const game::Profile& profile);
std::string news_request();
// Whether the request carries the player's password (a current, new or old one).
bool carries_password(std::string_view request);

// --- replies ---
// What a field of a reply can hold: longer texts from the server are cut to this.
inline constexpr std::size_t max_ranking_rows = 100;
inline constexpr std::size_t max_email_chars = 254;
inline constexpr std::size_t max_explanation_chars = 120;  // the server's "error"
inline constexpr std::size_t max_value_chars = 20;         // any other text: a number, a name
inline constexpr std::size_t max_news_bytes = 4096;

// Reads a reply on the HTTP worker thread: the object with the members this file reads,
// each text cut to its field (ranking rows past the hundredth are dropped); a discarded
// value when the body is not a JSON object. The replies the screens take apart below.
Json read_reply(std::string_view body);

// The news notice file as the game keeps it, read from the server's reply on the worker
// thread: `connect`, `news` and `update` with their keys, the text cut to max_news_bytes.
std::string read_news_reply(std::string_view body);

// The status of a reply: the password recovery answers under its own key.
enum class StatusKey { common, password_recovery };
std::optional<int> reply_status(const Json& reply, StatusKey key = StatusKey::common);
// A number that may come as a JSON number or as a text holding one; 0 when it is neither.
double reply_number(const Json& reply, const std::string& key);
// The same, cut to a whole number that an int holds.
int reply_whole(const Json& reply, const std::string& key);
// A text; a number is written as its text; empty when absent.
std::string reply_text(const Json& reply, const std::string& key);
// The server's explanation of a refusal, when it sent one.
std::string reply_error(const Json& reply);

struct WorldRecord {
  double score = 0;
  std::string holder;
};
// A record query answered with status 1.
std::optional<WorldRecord> read_world_record(const Json& reply);

struct RankingRow {
  std::string user_id;
  int level = 0;
  int country = 0;  // 0 to 14; anything else shows the world flag
  double score = 0;
};
// The rows of a ranking reply, in ranking order; none without a count. Rows past the first
// hundred are not read.
std::vector<RankingRow> read_ranking(const Json& reply);

// A login answered with status 1: the stored account fills the profile.
void read_login_profile(const Json& reply, game::Profile& profile);

}  // namespace online

#pragma once
// The game server's requests and replies. This file is the one place that spells the
// server's paths, query keys, body fields and reply fields; the rest of the game asks for
// a request by what it does and reads replies through the functions below.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/http.hpp"
#include "game/game.hpp"

namespace online {

using Json = nlohmann::json;

// A request to the game server. A request that acts for the player goes with the
// session token in its Authorization header; no password and no token is ever in `path`.
struct ServerRequest {
  std::string path;                       // with its query: what follows the server's address
  std::optional<engine::HttpPost> post;   // a POST's body (its headers come with send)
  bool acts_for_player = false;           // carries the player's session token
  bool carries_password = false;          // the body holds a password
  bool carries_secret() const { return acts_for_player || carries_password; }
};

// What a POST of the request sends, with the session token for one that acts for the player.
engine::HttpPost post_of(const ServerRequest& request, const std::string& session_token);

// A change of account data: the new values, the password that proves the change, and a
// new password (empty: the password stays).
struct AccountChange {
  std::string user_id, email;
  int country = 0;
  std::string current_password, new_password;
};

// The countries a player may name, by the number the server keeps (and the frame of the
// flag picture); 0 is the world.
inline constexpr int country_count = 15;
// The name of a country, by its number; 0 (and any unknown number) is the world.
const char* country_name(int country);

// --- requests ---
ServerRequest ranking_request();
ServerRequest record_query(const std::string& song_digest);
ServerRequest board_query(const std::string& chart_identity, rules::Judging judging, const std::string& user_id);
ServerRequest replay_query(const std::string& play);
ServerRequest login_request(const std::string& user_id, const std::string& password);
ServerRequest password_recovery_request(const std::string& email, const std::string& user_id);
ServerRequest registration_request(const game::Profile& account);
ServerRequest account_change_request(const game::Profile& current, const AccountChange& change);
ServerRequest profile_request();
ServerRequest logout_request();
// A play's submission: its id (the same for every retry), the replay file's text, and the
// song file's bytes when the server asked for them.
ServerRequest play_submission(const std::string& play_id, const std::string& replay_text,
                              const std::string* song_file = nullptr);
// A problem report of the logged-in player, filed under the player of the session.
ServerRequest bug_report(const std::string& user_id, const std::string& text);
ServerRequest news_request();
// The address of an original tune pack's archive.
std::string tune_pack_path(const std::string& code);

// A play's id: 32 lowercase hex digits from the system's random source.
std::string new_play_id();

// --- replies ---
// What a field of a reply can hold: longer texts from the server are cut to this.
inline constexpr std::size_t max_ranking_rows = 100;
inline constexpr std::size_t max_board_rows = 50;
inline constexpr std::size_t max_email_chars = 254;
inline constexpr std::size_t max_explanation_chars = 120;  // the server's "error"
inline constexpr std::size_t max_value_chars = 20;         // any other text: a number, a name
inline constexpr std::size_t max_news_bytes = 4096;
inline constexpr std::size_t max_token_chars = 128;        // a session token, a chart's identity
// The most bytes of a replay downloaded from the server (a long chart's replay is a few
// hundred KB).
inline constexpr std::size_t max_replay_bytes = 4 << 20;

// Reads a reply on the HTTP worker thread: the object with the members this file reads,
// each text cut to its field (ranking rows past the hundredth are dropped); a discarded
// value when the body is not a JSON object. The replies the screens take apart below.
Json read_reply(std::string_view body);
// The same for a play's submission, whose "profile" object is read as a login's reply.
Json read_play_reply(std::string_view body);
// The same for a board, whose rows (the first 50) and "own" object are read as objects.
Json read_board_reply(std::string_view body);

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
// The session token of a login, a registration or a password change; empty when none.
std::string reply_session(const Json& reply);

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

// What a play's submission was answered.
struct PlayVerdict {
  enum Kind { stored, song_file_wanted, refused };
  Kind kind = refused;
  int rank = 0;               // on the chart's board, from 1
  bool world_record = false;  // the song's new world record
  bool best = false;          // the player's best on the board
  std::string refusal;        // the server's words
  std::optional<Json> profile;  // the profile as the server credited the play
};
PlayVerdict read_play_verdict(const Json& reply);

// One score of a chart's board.
struct BoardRow {
  std::string user_id;
  int country = 0;
  double score = 0;
  std::string grade, date, play;
};
struct Board {
  int count = 0;  // scores on the board
  std::vector<BoardRow> rows;
  std::optional<BoardRow> own;  // the player's best, when they have one there
  int own_rank = 0;
};
// A board answered with status 1.
std::optional<Board> read_board(const Json& reply);

}  // namespace online

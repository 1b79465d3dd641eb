// The game's requests: accounts and sessions, plays and their boards, records, ranking and
// bug reports. Each request takes the
// decoded query and the client's address, and gives the JSON object the game reads.
// Refusals carry the status the game expects plus an "error" text, which the game shows.
// A request that would hash a password while the hashing queue is full throws
// HashingBusy, for the server to answer 503 with Retry-After.
#pragma once

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "accounts/hashing_queue.hpp"
#include "accounts/mailer.hpp"
#include "accounts/password_guard.hpp"
#include "accounts/request_quota.hpp"
#include "scores/play_judging.hpp"
#include "scores/song_catalogue.hpp"
#include "scores/standings.hpp"
#include "storage/change_feed.hpp"
#include "storage/database.hpp"
#include "storage/limit_store.hpp"

namespace pellomira::server {

using Params = std::multimap<std::string, std::string>;

// A refusal with an HTTP status of its own: 400 for an old game, 401 for a session that
// is not (or no longer) one, 403 for a banned player.
class RefusedRequest : public std::runtime_error {
 public:
  RefusedRequest(int status, nlohmann::json body)
      : std::runtime_error(body.value("error", "")), status(status), body(std::move(body)) {}
  int status;
  nlohmann::json body;
};

// What the server answers an old game's request.
inline constexpr const char* too_old_text = "This version of the game is too old for this server: please update it.";
inline constexpr const char* log_in_again_text = "Please log in again.";
inline constexpr const char* banned_text = "This account is banned.";

// A request that acts for a player: the fields of its form body, the client's address and
// the token of its "Authorization: Bearer" field.
struct PlayerCall {
  const Params& fields;
  const std::string& client;
  const std::string& token;
};

class GameService {
 public:
  // The throttles and quotas count in `limits`; every change of the ranking's data is
  // announced to `changes`, and a change it delivers drops the kept ranking. `songs` are the
  // original tunes, whose files the server has without any play bringing them. `boards`
  // keeps the boards' order, shared with the web pages.
  GameService(ConnectionPool& pool, Mailer& mailer, LimitStore& limits, ChangeFeed& changes, const SongCatalogue& songs,
              BoardStandings& boards);

  nlohmann::json ranking(const Params& query, const std::string& client);
  nlohmann::json get_record(const Params& query, const std::string& client);
  // Login and registration answer a "session" token besides today's reply.
  nlohmann::json login(const Params& query, const std::string& client);
  nlohmann::json recover_password(const Params& query, const std::string& client);
  nlohmann::json register_player(const Params& query, const std::string& client);
  nlohmann::json report_bug(const Params& query, const std::string& client);
  // A bug report named by the session of `token` (anonymous without one).
  nlohmann::json report_bug_by_session(const Params& query, const std::string& token);
  // The old forms with the password in the query, for old games when the operator allows
  // them (--accept-password-queries): the profile save keeps only the avatar.
  nlohmann::json update_info_with_password(const Params& query, const std::string& client);
  nlohmann::json save_game_with_password(const Params& query, const std::string& client);

  // The requests that act for a player, by session.
  nlohmann::json get_profile(const PlayerCall& call);
  nlohmann::json save_game(const PlayerCall& call);
  nlohmann::json update_info(const PlayerCall& call);
  nlohmann::json logout(const PlayerCall& call);
  // A play's submission: the JSON body {"play_id", "replay", "song_file"}.
  nlohmann::json submit_play(const std::string& body, const std::string& client, const std::string& token);

  // The boards and the plays' replays, for anybody.
  // The board comes serialised, as it is kept.
  std::string get_board(const Params& query, const std::string& client);
  // Whether get_board can answer this query from memory alone (else it may read the board).
  bool board_at_hand(const Params& query);
  // The replay's text; nothing for an unknown play.
  std::optional<std::string> get_replay(const Params& query);

  // How long a mailed temporary password stays usable.
  static constexpr std::int64_t temporary_password_seconds = 24 * 3600;
  // One recovery mail per account in this time, whoever asks.
  static constexpr std::int64_t recovery_mail_interval_seconds = 15 * 60;

 private:
  struct Check {
    bool ok = false;
    std::int64_t account = 0;
    std::string error;
  };
  // Does `pass` belong to `player`? Passes the guard's throttles first and turns a mailed
  // temporary password into the account's password on its first use.
  Check check_password(const std::string& player, const std::string& pass, const std::string& client);
  // The Argon2id hash of a new password, computed in a slot of the hashing queue.
  std::string hash_new_password(const std::string& pass);
  // The player of the call's session; throws RefusedRequest (401, or 403 when banned).
  struct SessionPlayer {
    std::int64_t account = 0;
    std::string id;  // the user id, for the log
  };
  SessionPlayer session_player(const std::string& token);
  // The login reply's keys of the account.
  nlohmann::json profile_of(Connection& db, std::int64_t account);
  // The song file of a digest: one of the tunes or a song that a verified play brought.
  std::optional<std::string> song_file(const std::string& digest);
  // A submission read and judged, or the answer it gets without being stored.
  struct CheckedPlay {
    std::optional<nlohmann::json> answer;  // a refusal, or the first answer of a play sent again
    std::string play_key, replay_text;
    rules::Replay replay;
    std::string file;  // the song file's bytes
    bool new_song = false;  // brought by the submission, for the next plays of it
    JudgedPlay judged;
  };
  CheckedPlay check_play(const SessionPlayer& player, const std::string& body);
  // Stores a judged play and credits it; the answer the game gets (also for a repeat).
  nlohmann::json store_play(const SessionPlayer& player, const CheckedPlay& checked);

  // The ranking is asked for far more often than it changes. A play announced through the
  // change feed (from any server process sharing the database) takes its place in the kept
  // ranking, and on its board; any other change of a score, a user id or a record drops
  // the ranking, and the next request reads it. Once it is a second old it is read again in
  // the background while the requests answer the kept one, for what no change announces
  // (an avatar, a ban).
  void ranking_changed(const std::string& what = {});
  void forget_ranking(const std::string& what);
  struct Ranked {
    std::int64_t account = 0;
    std::string player;
    std::int64_t avatar = 0;
    std::string level;
    std::int64_t country = 0, score = 0;
  };
  std::vector<Ranked> read_ranking();
  // Puts the play's player in the ranking's place; false when the ranking stays as it is.
  static bool rank_play(std::vector<Ranked>& ranked, const PlayChange& play);
  static nlohmann::json ranking_reply(const std::vector<Ranked>& ranked);
  void keep_ranking(std::vector<Ranked> ranked, std::uint64_t generation, std::chrono::steady_clock::time_point read);

  ConnectionPool& pool_;
  Mailer& mailer_;
  std::mutex ranking_mutex_;
  std::vector<Ranked> ranked_;
  std::optional<nlohmann::json> ranking_;  // the reply of ranked_, none when dropped
  std::chrono::steady_clock::time_point ranking_read_;
  std::uint64_t ranking_generation_ = 0;  // counts the drops
  int ranking_reads_ = 0;                 // under way
  bool ranking_refreshing_ = false;       // one of them in the background
  std::vector<PlayChange> plays_while_reading_;  // heard while a read was under way
  std::future<void> ranking_refresh_;
  // A board's answer without the player's own place, serialised as sent, kept until the
  // board changes.
  struct KeptBoard {
    std::uint64_t version = 0;  // the board's
    std::string reply;          // the JSON object without its closing brace
  };
  std::mutex boards_mutex_;
  std::unordered_map<std::string, KeptBoard> kept_boards_;
  std::string kept_board(const std::string& key, const Board& board);
  HashingQueue hashing_ = HashingQueue::for_this_machine();
  // Judging replays has its own threads and queue: a flood of plays waits there, never in
  // front of the password checks or the other requests.
  HashingQueue judging_ = HashingQueue::for_this_machine("the server is busy judging plays: please try again in a moment");
  const SongCatalogue& songs_;
  BoardStandings& boards_;
  PasswordGuard guard_;
  // Per client address: new accounts, and recovery mails sent.
  RequestQuota registrations_;
  RequestQuota recoveries_;
  ChangeFeed& changes_;
  ChangeFeed::Subscription ranking_follows_changes_;  // last: ends before the rest goes
};

}  // namespace pellomira::server

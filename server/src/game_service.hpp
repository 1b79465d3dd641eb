// The game's requests: accounts, records, ranking and bug reports. Each request takes the
// decoded query and the client's address, and gives the JSON object the game reads.
// Refusals carry the status the game expects plus an "error" text, which the game shows.
// A request that would hash a password while the hashing queue is full throws
// HashingBusy, for the server to answer 503 with Retry-After.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "change_feed.hpp"
#include "database.hpp"
#include "hashing_queue.hpp"
#include "limit_store.hpp"
#include "mailer.hpp"
#include "password_guard.hpp"
#include "request_quota.hpp"

namespace pellomira::server {

using Params = std::multimap<std::string, std::string>;

class GameService {
 public:
  // The throttles and quotas count in `limits`; every change of the ranking's data is
  // announced to `changes`, and a change it delivers drops the kept ranking.
  GameService(ConnectionPool& pool, Mailer& mailer, LimitStore& limits, ChangeFeed& changes);

  nlohmann::json ranking(const Params& query, const std::string& client);
  nlohmann::json get_record(const Params& query, const std::string& client);
  nlohmann::json submit_record(const Params& query, const std::string& client);
  nlohmann::json login(const Params& query, const std::string& client);
  nlohmann::json recover_password(const Params& query, const std::string& client);
  nlohmann::json register_player(const Params& query, const std::string& client);
  nlohmann::json update_info(const Params& query, const std::string& client);
  nlohmann::json save_game(const Params& query, const std::string& client);
  nlohmann::json report_bug(const Params& query, const std::string& client);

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

  // The ranking is asked for far more often than it changes: it is kept for a second, and
  // dropped at once when any server process sharing the database changes a score, a user
  // id or a record (announced through the change feed).
  void ranking_changed();
  void forget_ranking();

  ConnectionPool& pool_;
  Mailer& mailer_;
  std::mutex ranking_mutex_;
  std::optional<nlohmann::json> ranking_;
  std::chrono::steady_clock::time_point ranking_read_;
  std::uint64_t ranking_generation_ = 0;
  HashingQueue hashing_ = HashingQueue::for_this_machine();
  PasswordGuard guard_;
  // Per client address: new accounts, and recovery mails sent.
  RequestQuota registrations_;
  RequestQuota recoveries_;
  ChangeFeed& changes_;
  ChangeFeed::Subscription ranking_follows_changes_;  // last: ends before the rest goes
};

}  // namespace pellomira::server

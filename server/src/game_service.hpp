// The game's requests: accounts, records, ranking and bug reports. Each request takes the
// decoded query and the client's address, and gives the JSON object the game reads. Refusals carry the status the
// game expects plus an "error" text for whoever looks at the traffic; the game ignores it.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "database.hpp"
#include "login_throttle.hpp"
#include "mailer.hpp"

namespace pellomira::server {

using Params = std::multimap<std::string, std::string>;

class GameService {
 public:
  GameService(ConnectionPool& pool, Mailer& mailer);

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

 private:
  struct Check {
    bool ok = false;
    std::int64_t account = 0;
    std::string error;
  };
  // Does `pass` belong to `player`? Counts failures for the throttles and turns a mailed
  // temporary password into the account's password on its first use.
  Check check_password(const std::string& player, const std::string& pass, const std::string& client);
  // Seconds that `client` must still wait before it may try `account_key` again.
  long throttled(const std::string& account_key, const std::string& client);
  void failed(const std::string& account_key, const std::string& client);

  // The ranking is asked for far more often than it changes: it is kept for a second, and
  // dropped at once when this process changes a score or a user id. Changes made by other
  // server processes sharing the database show within that second.
  void ranking_changed();

  ConnectionPool& pool_;
  Mailer& mailer_;
  std::mutex ranking_mutex_;
  std::optional<nlohmann::json> ranking_;
  std::chrono::steady_clock::time_point ranking_read_;
  std::uint64_t ranking_generation_ = 0;
  // Failures count per user id and client address, so that nobody can lock an owner out
  // who logs in from elsewhere, and per client address over every id it tries, so that
  // one address cannot keep the password hashing busy for everyone.
  LoginThrottle account_throttle_{5};
  LoginThrottle address_throttle_{20};
};

}  // namespace pellomira::server

// The game's requests: accounts, records, ranking and bug reports. Each request takes the
// decoded query and gives the JSON object the game reads. Refusals carry the status the
// game expects plus an "error" text for whoever looks at the traffic; the game ignores it.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "database.hpp"
#include "login_throttle.hpp"
#include "mailer.hpp"

namespace pellomira::server {

using Params = std::multimap<std::string, std::string>;

class GameService {
public:
    GameService(ConnectionPool& pool, Mailer& mailer);

    nlohmann::json ranking(const Params& query);
    nlohmann::json get_record(const Params& query);
    nlohmann::json submit_record(const Params& query);
    nlohmann::json login(const Params& query);
    nlohmann::json recover_password(const Params& query);
    nlohmann::json register_player(const Params& query);
    nlohmann::json update_info(const Params& query);
    nlohmann::json save_game(const Params& query);
    nlohmann::json report_bug(const Params& query);

    // How long a mailed temporary password stays usable.
    static constexpr std::int64_t temporary_password_seconds = 24 * 3600;

private:
    struct Check {
        bool ok = false;
        std::int64_t account = 0;
        std::string error;
    };
    // Does `pass` belong to `player`? Counts failures for the throttle and turns a mailed
    // temporary password into the account's password on its first use.
    Check check_password(const std::string& player, const std::string& pass);

    ConnectionPool& pool_;
    Mailer& mailer_;
    LoginThrottle throttle_;
};

}  // namespace pellomira::server

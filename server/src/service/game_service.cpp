#include "service/game_service.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "accounts/passwords.hpp"
#include "accounts/sessions.hpp"
#include "pages/web_queries.hpp"
#include "process/log.hpp"
#include "service/query.hpp"
#include "service/service_replies.hpp"

namespace pellomira::server {
namespace {

using nlohmann::json;

constexpr std::int64_t max_counter = 1'000'000'000'000'000;  // far above any real total
constexpr std::int64_t last_country = 14;
constexpr std::size_t max_name_chars = 64;
constexpr std::size_t max_bug_chars = 4000;
constexpr int ranking_size = 10;

// The progress numbers of an account: query keys, reply keys and columns share the name.
constexpr std::array<const char*, 14> progress_keys = {"avatar", "level", "credit", "score", "xp", "xp_max", "sd",
                                                       "sp",     "a",     "b",      "c",     "d",  "f",      "bs"};

std::string wrong_password_text(long wait) {
  if (wait > 0) return "too many failed attempts: try again in " + std::to_string(wait) + " s";
  return "wrong player or password";
}

// Runs `write` in a transaction unless `clash` finds a reason to refuse. When a unique
// index refuses the write after all (another server process took the id or address in
// the meantime), `clash` names the reason then.
template <class Clash, class Write>
json write_unless_clash(Connection& db, Clash clash, Write write) {
  try {
    Transaction transaction(db);
    if (auto refused = clash()) return *refused;
    write();
    transaction.commit();
  } catch (const UniqueViolation&) {
    if (auto refused = clash()) return *refused;
    throw;
  }
  return json{{"return", 1}};
}

}  // namespace

GameService::GameService(ConnectionPool& pool, Mailer& mailer, LimitStore& limits, ChangeFeed& changes,
                         const SongCatalogue& songs, BoardStandings& boards)
    : pool_(pool),
      mailer_(mailer),
      songs_(songs),
      boards_(boards),
      guard_(limits),
      registrations_(limits, "registrations", 20, std::chrono::hours(1)),
      recoveries_(limits, "recoveries", 10, std::chrono::hours(1)),
      changes_(changes),
      ranking_follows_changes_(changes.subscribe([this](const std::string& what) { forget_ranking(what); })) {}

std::string GameService::hash_new_password(const std::string& pass) {
  auto place = hashing_.enter();
  return place.run([&] { return hash_password(pass); });
}

// The throttles first, then the one check of this account in progress, then a place in the
// hashing queue: a guess that must wait costs nothing, and a full queue costs no count.
GameService::Check GameService::check_password(const std::string& player, const std::string& pass,
                                               const std::string& client) {
  PasswordGuard::Attempt attempt = guard_.begin(player, client);
  if (attempt.crowded()) {
    return {false, 0, "too many password checks at once: try again in " + std::to_string(attempt.wait()) + " s"};
  }
  if (attempt.wait() > 0) return {false, 0, wrong_password_text(attempt.wait())};
  PasswordGuard::Turn turn = guard_.take_turn(player);
  HashingQueue::Place place = hashing_.enter();

  std::optional<Row> account;
  {
    auto db = pool_.acquire();
    auto found = db->query("SELECT id, pass_hash FROM players WHERE player = ?", {player});
    if (!found.rows.empty()) account = found.rows.front();
  }
  // The hash is checked with no connection held: it is the slow part. An unknown id
  // takes as long as a wrong password.
  bool right = place.run([&] {
    if (account) return verify_password(pass, *(*account)[1]);
    verify_nothing(pass);
    return false;
  });
  if (!account) {
    attempt.failed();
    return {false, 0, wrong_password_text(0)};
  }
  std::int64_t id = as_number((*account)[0]);
  if (!right) {
    // A mailed temporary password is checked by its fast digest, so a pending recovery
    // adds no hashing time. Its first use makes it the password and ends the recovery.
    right = !pool_.acquire()
                 ->query("SELECT 1 FROM recovery_passwords WHERE player_id = ? AND digest = ? AND expires_at > ?",
                         {id, temporary_password_digest(pass), now_seconds()})
                 .rows.empty();
    if (right) {
      std::string hash = place.run([&] { return hash_password(pass); });
      auto db = pool_.acquire();
      Transaction transaction(*db);
      db->query("UPDATE players SET pass_hash = ? WHERE id = ?", {hash, id});
      db->query("DELETE FROM recovery_passwords WHERE player_id = ?", {id});
      transaction.commit();
    }
  }
  if (!right) {
    attempt.failed();
    return {false, 0, wrong_password_text(0)};
  }
  attempt.succeeded();
  auto ban = pool_.acquire()->query("SELECT ban FROM players WHERE id = ?", {id}).rows;
  if (!ban.empty() && as_number(ban[0][0]) != 0) throw RefusedRequest(403, refusal(0, banned_text));
  return {true, id, {}};
}

namespace {

// Highest total first, equal totals in the order the accounts were made.
template <class A, class B>
bool ranks_before(const A& a, const B& b) {
  return a.score > b.score || (a.score == b.score && a.account < b.account);
}

}  // namespace

// Equal totals are listed in the order the accounts were made, which is the same on
// every database whatever its collation. `+ban` keeps SQLite on the score's index: the
// bans' index would have it read and sort every player.
std::vector<GameService::Ranked> GameService::read_ranking() {
  std::vector<Ranked> ranked;
  for (const Row& row : pool_.acquire()
                            ->query("SELECT id, player, avatar, level, country, score FROM players WHERE +ban = 0 "
                                    "ORDER BY score DESC, id ASC LIMIT ?",
                                    {std::int64_t{ranking_size}})
                            .rows) {
    ranked.push_back({as_number(row[0]), row[1].value_or(""), as_number(row[2]), row[3].value_or("0"),
                      as_number(row[4]), as_number(row[5])});
  }
  return ranked;
}

bool GameService::rank_play(std::vector<Ranked>& ranked, const PlayChange& play) {
  const Ranked now{play.account, play.player, play.avatar, std::to_string(play.level), play.country, play.total};
  auto in = std::find_if(ranked.begin(), ranked.end(), [&](const Ranked& r) { return r.account == play.account; });
  if (in != ranked.end()) {
    if (in->score > play.total) return false;  // an older play, heard late
    *in = now;
  } else if (ranked.size() < ranking_size) {
    ranked.push_back(now);  // everybody is in a ranking this short
  } else if (ranks_before(now, ranked.back())) {
    ranked.back() = now;  // totals only rise: the one it passes is the only one out
  } else {
    return false;
  }
  std::stable_sort(ranked.begin(), ranked.end(), ranks_before<Ranked, Ranked>);
  return true;
}

json GameService::ranking_reply(const std::vector<Ranked>& ranked) {
  json reply{{"SIZE", ranked.size()}};
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    std::string n = std::to_string(i);
    reply["PLAYER" + n] = ranked[i].player;
    reply["AVATAR" + n] = ranked[i].avatar;
    reply["LEVEL" + n] = ranked[i].level;
    reply["COUNTRY" + n] = ranked[i].country;
    reply["SCORE" + n] = ranked[i].score;
  }
  return reply;
}

void GameService::keep_ranking(std::vector<Ranked> ranked, std::uint64_t generation,
                               std::chrono::steady_clock::time_point read) {
  // Under ranking_mutex_, once the read is counted out. A read that a drop overtook is not
  // kept; the plays that came while it ran may be missing from it.
  for (const PlayChange& play : plays_while_reading_) rank_play(ranked, play);
  if (ranking_reads_ == 0) plays_while_reading_.clear();
  if (generation != ranking_generation_) return;
  ranked_ = std::move(ranked);
  ranking_ = ranking_reply(ranked_);
  ranking_read_ = read;
}

json GameService::ranking(const Params& params, const std::string&) {
  Query query(params, {});
  if (!query.ok()) return refusal(0, query.error());
  std::unique_lock lock(ranking_mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (ranking_) {
    if (now - ranking_read_ >= std::chrono::seconds(1) && !ranking_refreshing_) {
      ranking_refreshing_ = true;
      ++ranking_reads_;
      const std::uint64_t generation = ranking_generation_;
      if (ranking_refresh_.valid()) ranking_refresh_.wait();  // it has let go of the lock already
      ranking_refresh_ = std::async(std::launch::async, [this, generation, now] {
        std::optional<std::vector<Ranked>> ranked;
        try {
          ranked = read_ranking();
        } catch (const std::exception& e) {
          report_error(std::string("reading the ranking again: ") + e.what());
        }
        std::lock_guard lock(ranking_mutex_);
        ranking_refreshing_ = false;
        --ranking_reads_;
        if (ranked) {
          keep_ranking(std::move(*ranked), generation, now);
        } else if (ranking_reads_ == 0) {
          plays_while_reading_.clear();
        }
      });
    }
    return *ranking_;
  }
  // Nothing kept, or a change dropped it: this request reads it.
  const std::uint64_t generation = ranking_generation_;
  ++ranking_reads_;
  lock.unlock();
  std::optional<std::vector<Ranked>> ranked;
  try {
    ranked = read_ranking();
  } catch (...) {
    lock.lock();
    if (--ranking_reads_ == 0) plays_while_reading_.clear();
    throw;
  }
  json reply = ranking_reply(*ranked);
  lock.lock();
  --ranking_reads_;
  keep_ranking(std::move(*ranked), generation, now);
  return reply;
}

void GameService::ranking_changed(const std::string& what) { changes_.announce(what); }

void GameService::forget_ranking(const std::string& what) {
  const std::optional<PlayChange> play = read_play_change(what);
  if (play && play->board) boards_.add(play->board->chart, play->board->judging, play->board->best);
  {
    std::lock_guard lock(ranking_mutex_);
    if (!play) {
      ranking_.reset();
      ++ranking_generation_;
    } else if (ranking_ && rank_play(ranked_, *play)) {
      ranking_ = ranking_reply(ranked_);
    }
    if (play && ranking_reads_ > 0) plays_while_reading_.push_back(*play);
  }
  if (!play && what != totals_change) boards_.forget();
}

// A song nobody has played yet answers with a record of 0 held by nobody: the game only
// submits a score that beats a record it has been told about, so without this no song
// could ever get its first record.
json GameService::get_record(const Params& params, const std::string&) {
  Query query(params, {"song_md5"});
  std::string song_md5 = query.digest("song_md5");
  if (!query.ok()) return refusal(0, query.error());
  auto db = pool_.acquire();
  auto rows = db->query(
                    "SELECT r.score, p.player, p.ban FROM records r JOIN players p ON p.id = r.player_id "
                    "WHERE r.song_md5 = ?",
                    {song_md5})
                  .rows;
  if (!rows.empty() && as_number(rows[0][2]) == 0) {
    return json{{"return", 1}, {"score", as_number(rows[0][0])}, {"player", rows[0][1].value_or("")}};
  }
  // A banned holder's record is not shown: the best of the boards without the banned is.
  if (std::optional<web::BestOfSong> best = rows.empty() ? std::nullopt : web::best_of_song(*db, song_md5)) {
    return json{{"return", 1}, {"score", best->score}, {"player", best->player}};
  }
  return json{{"return", 1}, {"score", 0}, {"player", ""}};
}

json GameService::login(const Params& params, const std::string& client) {
  Query query(params, {"player", "pass"});
  std::string player = query.user_id("player");
  std::string pass = query.password("pass");
  if (!query.ok()) return refusal(2, query.error());

  Check check = check_password(player, pass, client);
  if (!check.ok) return refusal(2, check.error);

  auto db = pool_.acquire();
  json reply = profile_of(*db, check.account);
  reply["session"] = start_session(*db, check.account, now_seconds());
  return reply;
}

json GameService::profile_of(Connection& db, std::int64_t account) {
  std::string columns = "email, country, ban";
  for (const char* key : progress_keys) columns += std::string(", ") + key;
  auto rows = db.query("SELECT " + columns + " FROM players WHERE id = ?", {account}).rows;
  if (rows.empty()) throw RefusedRequest(401, refusal(0, log_in_again_text));
  const Row& row = rows[0];
  json reply{{"return", 1}, {"email", row[0].value_or("")}, {"country", as_number(row[1])}, {"ban", as_number(row[2])}};
  for (std::size_t i = 0; i < progress_keys.size(); ++i) reply[progress_keys[i]] = as_number(row[3 + i]);
  return reply;
}

GameService::SessionPlayer GameService::session_player(const std::string& token) {
  auto db = pool_.acquire();
  std::optional<std::int64_t> account = session_account(*db, token, now_seconds());
  if (!account) throw RefusedRequest(401, refusal(0, log_in_again_text));
  auto rows = db->query("SELECT ban, player FROM players WHERE id = ?", {*account}).rows;
  if (rows.empty()) throw RefusedRequest(401, refusal(0, log_in_again_text));
  if (as_number(rows[0][0]) != 0) {
    report_error("refused for banned player " + printable(rows[0][1].value_or("")));
    throw RefusedRequest(403, refusal(0, banned_text));
  }
  return {*account, rows[0][1].value_or("")};
}

json GameService::get_profile(const PlayerCall& call) {
  const std::int64_t account = session_player(call.token).account;
  Query query(call.fields, {});
  if (!query.ok()) return refusal(0, query.error());
  return profile_of(*pool_.acquire(), account);
}

// Only what the player chooses; progress is the server's to count, from verified plays.
json GameService::save_game(const PlayerCall& call) {
  const std::int64_t account = session_player(call.token).account;
  Query query(call.fields, {"avatar"});
  std::int64_t avatar = query.number("avatar", 0, max_counter);
  if (!query.ok()) return refusal(0, query.error());
  auto db = pool_.acquire();
  db->query("UPDATE players SET avatar = ? WHERE id = ?", {avatar, account});
  return profile_of(*db, account);
}

json GameService::logout(const PlayerCall& call) {
  const std::int64_t account = session_player(call.token).account;
  end_sessions(*pool_.acquire(), account);
  return json{{"return", 1}};
}

// Passwords are not kept, so none can be mailed back: a new temporary password is mailed
// instead. The old password, and a temporary one mailed before, keep working until one of
// them is used (or the temporary one expires), and an account gets at most one mail in a
// quarter of an hour: a stranger who knows someone's user id and address can neither lock
// them out nor fill their mailbox.
json GameService::recover_password(const Params& params, const std::string& client) {
  Query query(params, {"mail_to", "userid"});
  std::string address = query.email("mail_to");
  std::string player = query.user_id("userid");
  if (!query.ok()) return refusal("returne", 0, query.error());

  const std::string key = "recovery " + player + " from " + client;
  if (long wait = guard_.waiting(key, client); wait > 0) return refusal("returne", 0, wrong_password_text(wait));

  std::int64_t id = 0;
  {
    auto db = pool_.acquire();
    auto rows = db->query("SELECT id, email FROM players WHERE player = ?", {player}).rows;
    if (!rows.empty() && rows[0][1] == address) id = as_number(rows[0][0]);
  }
  if (id == 0) {
    guard_.failed(key, client);
    return refusal("returne", 2, "no such e-mail address belongs to this account");
  }
  if (long wait = recoveries_.take(client); wait > 0) {
    return refusal("returne", 0, "too many recoveries from this address: try again in " + std::to_string(wait) + " s");
  }

  const std::int64_t now = now_seconds();
  std::string temporary = random_password();
  std::string digest = temporary_password_digest(temporary);
  {
    auto db = pool_.acquire();
    Transaction transaction(*db);
    // One statement decides between simultaneous requests, in this process or another.
    bool mail_due = db->query(
                          "UPDATE players SET recovery_mailed_at = ? WHERE id = ? AND "
                          "(recovery_mailed_at IS NULL OR recovery_mailed_at <= ?)",
                          {now, id, now - recovery_mail_interval_seconds})
                        .changed == 1;
    if (!mail_due) {
      return refusal("returne", 0,
                     "a recovery mail was sent to this account less than 15 minutes ago: please look for it "
                     "or try again later");
    }
    db->query("DELETE FROM recovery_passwords WHERE player_id = ? AND expires_at <= ?", {id, now});
    db->query("INSERT INTO recovery_passwords (player_id, digest, expires_at) VALUES (?, ?, ?)",
              {id, digest, now + temporary_password_seconds});
    transaction.commit();
  }
  // No database connection is held while the mail is handed on.
  try {
    mailer_.send({address, "Your Pellomira password",
                  "Hello " + player +
                      ",\n\n"
                      "somebody, probably you, asked for a new password for your Pellomira account.\n"
                      "Log in with this temporary password within 24 hours:\n\n    " +
                      temporary +
                      "\n\n"
                      "Your old password keeps working until you do. If you did not ask for this,\n"
                      "ignore this mail.\n"});
  } catch (const std::exception& e) {
    report_error("password recovery for " + printable(player) + ": " + e.what());
    auto db = pool_.acquire();
    Transaction transaction(*db);
    db->query("DELETE FROM recovery_passwords WHERE player_id = ? AND digest = ?", {id, digest});
    db->query("UPDATE players SET recovery_mailed_at = NULL WHERE id = ? AND recovery_mailed_at = ?", {id, now});
    transaction.commit();
    return refusal("returne", 0, "the mail could not be sent");
  }
  return json{{"returne", 1}};
}

// Everything that costs nothing is checked before the password is hashed: the fields, a
// taken id or address, a full hashing queue, and this address's quota of new accounts.
json GameService::register_player(const Params& params, const std::string& client) {
  Query query(params, {"name", "lastname", "player", "pass", "email", "country", "avatar"});
  std::string name = query.line("name", max_name_chars);
  std::string lastname = query.line("lastname", max_name_chars);
  std::string player = query.new_user_id("player");
  std::string pass = query.new_password("pass");
  std::string email = query.email("email");
  std::int64_t country = query.number("country", 0, last_country);
  std::int64_t avatar = query.number("avatar", 0, max_counter);
  if (!query.ok()) return refusal(0, query.error());

  auto clash = [&](Connection& db) -> std::optional<json> {
    if (!db.query("SELECT 1 FROM players WHERE player = ?", {player}).rows.empty()) {
      return refusal(2, "the user id is taken");
    }
    if (!db.query("SELECT 1 FROM players WHERE email = ?", {email}).rows.empty()) {
      return refusal(3, "the e-mail address belongs to another account");
    }
    return std::nullopt;
  };
  if (auto refused = clash(*pool_.acquire())) return *refused;
  HashingQueue::Place place = hashing_.enter();
  if (long wait = registrations_.take(client); wait > 0) {
    return refusal(0, "too many new accounts from this address: try again in " + std::to_string(wait) + " s");
  }
  // No database connection is held while the password is hashed.
  std::string hash = place.run([&] { return hash_password(pass); });
  auto db = pool_.acquire();
  std::string session;
  json reply = write_unless_clash(
      *db, [&] { return clash(*db); },
      [&] {
        db->query(
            "INSERT INTO players (player, email, name, lastname, pass_hash, country, avatar, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {player, email, name, lastname, hash, country, avatar, now_seconds()});
        auto id = db->query("SELECT id FROM players WHERE player = ?", {player}).rows.at(0).at(0);
        session = start_session(*db, as_number(id), now_seconds());
      });
  ranking_changed(totals_change);  // a new player is on no board yet
  if (!session.empty()) reply["session"] = session;
  return reply;
}

json GameService::update_info_with_password(const Params& params, const std::string& client) {
  Query query(params, {"player", "nplayer", "country", "email", "pass", "oldpass"});
  std::string player = query.user_id("player");
  std::string nplayer = query.new_user_id("nplayer", player);
  std::int64_t country = query.number("country", 0, last_country);
  std::string email = query.email("email");
  std::string pass = query.new_password("pass");
  std::string oldpass = query.password("oldpass");
  if (!query.ok()) return refusal(0, query.error());

  Check check = check_password(player, oldpass, client);
  if (!check.ok) return refusal(0, check.error);

  std::string hash = hash_new_password(pass);
  auto db = pool_.acquire();
  auto clash = [&]() -> std::optional<json> {
    auto same_id = db->query("SELECT id FROM players WHERE player = ?", {nplayer}).rows;
    if (!same_id.empty() && as_number(same_id[0][0]) != check.account) return refusal(2, "the new user id is taken");
    auto same_email = db->query("SELECT id FROM players WHERE email = ?", {email}).rows;
    if (!same_email.empty() && as_number(same_email[0][0]) != check.account) {
      return refusal(3, "the e-mail address belongs to another account");
    }
    return std::nullopt;
  };
  json reply = write_unless_clash(*db, clash, [&] {
    db->query("UPDATE players SET player = ?, country = ?, email = ?, pass_hash = ? WHERE id = ?",
              {nplayer, country, email, hash, check.account});
    db->query("DELETE FROM recovery_passwords WHERE player_id = ?", {check.account});
    end_sessions(*db, check.account);
  });
  ranking_changed();
  return reply;
}

// The current password proves the change; a new one ends every session of the player and
// answers a new one for this client.
json GameService::update_info(const PlayerCall& call) {
  const std::int64_t account = session_player(call.token).account;
  const bool new_password = call.fields.contains("newpass");
  const bool new_id = call.fields.contains("nplayer");
  Query query(call.fields, {"name", "lastname", "email", "country", "avatar", "pass", "newpass", "nplayer"});
  // The names and the avatar are changed only when sent: a game that does not know them
  // (logged in on another machine) leaves them as they are.
  std::string player, name, lastname;
  std::int64_t avatar = 0;
  {
    auto rows =
        pool_.acquire()->query("SELECT player, name, lastname, avatar FROM players WHERE id = ?", {account}).rows;
    if (rows.empty()) throw RefusedRequest(401, refusal(0, log_in_again_text));
    player = rows[0][0].value_or("");
    name = rows[0][1].value_or("");
    lastname = rows[0][2].value_or("");
    avatar = as_number(rows[0][3]);
  }
  if (call.fields.contains("name")) name = query.line("name", max_name_chars);
  if (call.fields.contains("lastname")) lastname = query.line("lastname", max_name_chars);
  if (call.fields.contains("avatar")) avatar = query.number("avatar", 0, max_counter);
  std::string email = query.email("email");
  std::int64_t country = query.number("country", 0, last_country);
  std::string pass = query.password("pass");
  std::string newpass = new_password ? query.new_password("newpass") : std::string();
  std::string nplayer = new_id ? query.new_user_id("nplayer", player) : player;
  if (!query.ok()) return refusal(0, query.error());

  Check check = check_password(player, pass, call.client);
  if (!check.ok) return refusal(0, check.error);
  std::string hash = new_password ? hash_new_password(newpass) : std::string();
  auto db = pool_.acquire();
  auto clash = [&]() -> std::optional<json> {
    auto same_id = db->query("SELECT id FROM players WHERE player = ?", {nplayer}).rows;
    if (!same_id.empty() && as_number(same_id[0][0]) != account) return refusal(2, "the new user id is taken");
    auto same_email = db->query("SELECT id FROM players WHERE email = ?", {email}).rows;
    if (!same_email.empty() && as_number(same_email[0][0]) != account) {
      return refusal(3, "the e-mail address belongs to another account");
    }
    return std::nullopt;
  };
  std::string session;
  json reply = write_unless_clash(*db, clash, [&] {
    db->query("UPDATE players SET player = ?, name = ?, lastname = ?, email = ?, country = ?, avatar = ? WHERE id = ?",
              {nplayer, name, lastname, email, country, avatar, account});
    if (!new_password) return;
    db->query("UPDATE players SET pass_hash = ? WHERE id = ?", {hash, account});
    db->query("DELETE FROM recovery_passwords WHERE player_id = ?", {account});
    end_sessions(*db, account);
    session = start_session(*db, account, now_seconds());
  });
  ranking_changed();
  if (!session.empty()) reply["session"] = session;
  return reply;
}

// An old game's profile save: its values are checked, but only the avatar is taken. The
// progress is the server's to count, from verified plays, and "ban" only the operator's.
json GameService::save_game_with_password(const Params& params, const std::string& client) {
  Query query(params, {"player", "avatar", "level", "credit", "ban", "score", "xp", "xp_max", "sd", "sp", "a", "b", "c",
                       "d", "f", "bs", "pass"});
  std::string player = query.user_id("player");
  query.number("ban", 0, max_counter);
  std::int64_t avatar = 0;
  for (const char* key : progress_keys) {
    std::int64_t value = query.number(key, 0, max_counter);
    if (std::string_view(key) == "avatar") avatar = value;
  }
  std::string pass = query.password("pass");
  if (!query.ok()) return refusal(0, query.error());

  Check check = check_password(player, pass, client);
  if (!check.ok) return refusal(0, check.error);
  pool_.acquire()->query("UPDATE players SET avatar = ? WHERE id = ?", {avatar, check.account});
  return json{{"return", 1}};
}

// A report names its player only when it comes with the player's password; any other
// report is kept as anonymous (an empty player), whatever name it gives.
json GameService::report_bug(const Params& params, const std::string& client) {
  const bool with_password = params.contains("pass");
  Query query(params, {"player", "bug", "pass"});
  std::string player = query.user_id("player");
  std::string bug = query.text("bug", max_bug_chars);
  std::string pass = with_password ? query.password("pass") : std::string();
  if (!query.ok()) return refusal(0, query.error());
  std::string reporter;
  if (with_password && check_password(player, pass, client).ok) reporter = player;
  pool_.acquire()->query("INSERT INTO bugs (player, bug, reported_at) VALUES (?, ?, ?)",
                         {reporter, bug, now_seconds()});
  return json{{"return", 1}};
}

// Without --accept-password-queries a report names its player by the session of its
// Authorization field. The password an old game still sends in the query is never
// checked, so the report is kept (anonymous) and the password goes nowhere.
json GameService::report_bug_by_session(const Params& params, const std::string& token) {
  Params fields = params;
  fields.erase("pass");
  const bool named = fields.contains("player");
  Query query(fields, {"player", "bug"});
  if (named) query.user_id("player");
  std::string bug = query.text("bug", max_bug_chars);
  if (!query.ok()) return refusal(0, query.error());
  std::string reporter;
  if (!token.empty()) reporter = session_player(token).id;
  pool_.acquire()->query("INSERT INTO bugs (player, bug, reported_at) VALUES (?, ?, ?)",
                         {reporter, bug, now_seconds()});
  return json{{"return", 1}};
}

}  // namespace pellomira::server

/*
 * Turns the game's data into request paths with a query, and the server's replies into plain
 * values. It sends nothing and keeps no state. A reply's text goes through read_reply(), which
 * hands the JSON reader the list of known members and their limits; the other readers then pick
 * members out of the result by name. They all rest on reply_number(), reply_whole() and
 * reply_text(), which give 0 or an empty text for a member that is missing or of the wrong type,
 * so callers test reply_status() to tell a refusal from real zeros.
 */
#include "online/server_api.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "chart/text_conventions.hpp"
#include "engine/core/flat_json.hpp"
#include "engine/core/http.hpp"
#include "engine/core/ini.hpp"

namespace online {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Rounds down, so a score of 1234.9 is sent as 1234. The overload for int lets
// profile_save_request() call whole() on each progress number without asking its type.
std::string whole(double value) { return chart::write_number(std::floor(value)); }
std::string whole(int value) { return std::to_string(value); }

// Calls visit(key, number) for every progress number of the profile, under the keys that
// the login reply and the profile's save share, in the order the save sends them.
template <class ProfileType, class Visit>
void for_each_progress_number(ProfileType& p, Visit visit) {
  // ProfileType is const for a save and not for a login, so the same list serves for reading the
  // numbers and for writing them. A key added here also needs an entry in reply_field_limit(),
  // which answers nullopt for names it does not know.
  visit("avatar", p.avatar);
  visit("level", p.level);
  visit("credit", p.credits);
  visit("ban", p.ban);
  visit("score", p.total_score);
  visit("xp", p.experience);
  visit("xp_max", p.experience_needed);
  visit("sd", p.grades.sd);
  visit("sp", p.grades.sp);
  visit("a", p.grades.a);
  visit("b", p.grades.b);
  visit("c", p.grades.c);
  visit("d", p.grades.d);
  visit("f", p.grades.f);
  visit("bs", p.broken_stages);
}

// The whole number that follows `prefix` in the key: "PLAYER12" gives 12 for "PLAYER".
std::optional<std::size_t> row_of(std::string_view key, std::string_view prefix) {
  // As the server writes them: no sign, no leading zero.
  const std::string_view digits = key.substr(std::min(prefix.size(), key.size()));
  // Three digits at most keep the row below 1000, so the sum cannot overflow. "PLAYER0" is row 0,
  // while "PLAYER", "PLAYER07" and "PLAYER1000" are no rows.
  if (!key.starts_with(prefix) || digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0'))
    return std::nullopt;
  std::size_t row = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "12" the row goes from 0 to 1 and then to 1 * 10 + 2 = 12.
    row = row * 10 + static_cast<std::size_t>(c - '0');
  }
  return row;
}

// The members of the replies the game reads, with the characters a text of each may keep.
std::optional<std::size_t> reply_field_limit(std::string_view key) {
  if (key == "player") return game::max_user_id_chars;
  if (key == "email") return max_email_chars;
  if (key == "error") return max_explanation_chars;
  static const char* const values[] = {"return", "returne", "score", "SIZE",   "avatar", "country", "ban",
                                       "level",  "credit",  "xp",    "xp_max", "sd",     "sp",      "a",
                                       "b",      "c",       "d",     "f",      "bs"};
  for (const char* value : values) {
    if (key == value) return max_value_chars;
  }
  // The player columns stand apart because their texts are user ids and need that limit, not the
  // one for values. Rows at or past max_ranking_rows are unknown members, in step with the cap in
  // read_ranking().
  if (const auto row = row_of(key, "PLAYER"); row && *row < max_ranking_rows) return game::max_user_id_chars;
  for (const char* column : {"AVATAR", "LEVEL", "COUNTRY", "SCORE"}) {
    if (const auto row = row_of(key, column); row && *row < max_ranking_rows) return max_value_chars;
  }
  return std::nullopt;
}

}  // namespace

std::string ranking_request() { return "/pm/ranking/get_ranking.php"; }

// The digest alone names the song here; the title and the artist go along only with a submission.
std::string record_query(const std::string& song_digest) {
  return engine::build_query("/pm/ranking/get_record.php", {{"song_md5", song_digest}});
}

std::string record_submission(const SongIdentity& song, double score, const game::Profile& player) {
  return engine::build_query("/pm/ranking/submit_record.php", {{"song", song.title},
                                                               {"artist", song.artist},
                                                               {"stepmaker", song.step_maker},
                                                               {"song_md5", song.digest},
                                                               {"score", whole(score)},
                                                               {"player", player.user_id},
                                                               {"pass", player.password}});
}

std::string login_request(const std::string& user_id, const std::string& password) {
  return engine::build_query("/pm/players/login.php", {{"player", user_id}, {"pass", password}});
}

std::string password_recovery_request(const std::string& email, const std::string& user_id) {
  return engine::build_query("/pm/mail/recovey_password.php", {{"mail_to", email}, {"userid", user_id}});
}

std::string registration_request(const game::Profile& a) {
  return engine::build_query("/pm/players/register_player.php", {{"name", a.name},
                                                                 {"lastname", a.last_name},
                                                                 {"player", a.user_id},
                                                                 {"pass", a.password},
                                                                 {"email", a.email},
                                                                 {"country", whole(a.country)},
                                                                 {"avatar", whole(a.avatar)}});
}

// The current user id and password name the account to change, and the new ones go under "nplayer"
// and "pass". So "pass" is the new password here, where the other requests send the present one
// under that name.
std::string account_change_request(const game::Profile& current, const AccountChange& change) {
  return engine::build_query("/pm/players/update_info.php", {{"player", current.user_id},
                                                             {"nplayer", change.user_id},
                                                             {"country", whole(change.country)},
                                                             {"email", change.email},
                                                             {"pass", change.password},
                                                             {"oldpass", current.password}});
}

// The user id goes first, then the progress numbers in their listed order, then the password.
// Name, e-mail and country are not part of a save.
std::string profile_save_request(const game::Profile& profile) {
  Pairs pairs{{"player", profile.user_id}};
  for_each_progress_number(profile,
                           [&](const char* key, const auto& number) { pairs.emplace_back(key, whole(number)); });
  pairs.emplace_back("pass", profile.password);
  return engine::build_query("/pm/players/save_game.php", pairs);
}

std::string news_request() { return "/pm/news_update.ini"; }

// Walks the query pair by pair and compares whole keys, so "/x?player=a&pass=b" gives true at its
// second pair, while a key such as "compass" or a value "pass" does not count. An empty password
// still counts, as the value is not looked at.
bool carries_password(std::string_view request) {
  const std::size_t query = request.find('?');
  if (query == std::string_view::npos) return false;
  for (std::string_view pairs = request.substr(query + 1); !pairs.empty();) {
    const std::size_t end = std::min(pairs.find('&'), pairs.size());
    // The first '=' may belong to a later pair or be absent; the bound at `end` keeps the key
    // within its own pair.
    const std::string_view key = pairs.substr(0, std::min(pairs.find('='), end));
    if (key == "pass" || key == "oldpass") return true;
    // The last pair has no '&' after it, so end + 1 would pass the end of the view; the bound
    // leaves it empty and ends the loop.
    pairs.remove_prefix(std::min(end + 1, pairs.size()));
  }
  return false;
}

Json read_reply(std::string_view body) { return engine::read_flat_json(body, reply_field_limit); }

// Copies the five known entries into a new file, each cut to its limit, and returns that as INI
// text. Whatever else the notice holds is dropped.
std::string read_news_reply(std::string_view body) {
  const engine::IniFile notice = engine::IniFile::parse(body);
  engine::IniFile kept;
  auto copy = [&](const char* section, const char* key, std::size_t most_bytes) {
    // A missing key stays missing instead of becoming an empty entry, so a reader of the result
    // can still tell the two apart.
    if (notice.key_exists(section, key))
      kept.write_string(section, key, engine::cut_to_bytes(notice.read_string(section, key, ""), most_bytes));
  };
  copy("connect", "connect", max_value_chars);
  copy("news", "available", max_value_chars);
  copy("news", "newstext", max_news_bytes);
  copy("update", "available", max_value_chars);
  copy("update", "version", max_value_chars);
  return kept.text();
}

// Gives nullopt when there is no usable status, which a caller can tell from a status of 0;
// comparing the result with 1 is then simply false. A status sent as the text "1" counts like the
// number 1.
std::optional<int> reply_status(const Json& reply, StatusKey key) {
  const char* name = key == StatusKey::password_recovery ? "returne" : "return";
  if (!reply.is_object() || !reply.contains(name)) return std::nullopt;
  const Json& value = reply[name];
  // Without this test a null, a boolean or a list would come out of reply_whole() as a status of
  // 0.
  if (!value.is_number() && !value.is_string()) return std::nullopt;
  return reply_whole(reply, name);
}

double reply_number(const Json& reply, const std::string& key) {
  if (!reply.is_object()) return 0;
  const auto found = reply.find(key);
  if (found == reply.end()) return 0;
  double value = 0;
  if (found->is_number()) {
    value = found->get<double>();
  } else if (found->is_string()) {
    value = engine::leading_number(found->get<std::string>());
  }
  // A NaN would pass through the clamps of reply_whole() and read_ranking(), and its cast to a
  // whole number would be undefined.
  return std::isfinite(value) ? value : 0;
}

// Cuts towards zero and then holds the value within the range of int before the cast, which is
// undefined outside it: 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647.
int reply_whole(const Json& reply, const std::string& key) {
  const double value = std::trunc(reply_number(reply, key));
  return static_cast<int>(
      std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

std::string reply_text(const Json& reply, const std::string& key) {
  if (!reply.is_object()) return {};
  const auto found = reply.find(key);
  if (found == reply.end()) return {};
  if (found->is_string()) return found->get<std::string>();
  // A user id made of digits may come as a JSON number, and is still read as text.
  if (found->is_number()) return chart::write_number(found->get<double>());
  return {};
}

std::string reply_error(const Json& reply) { return reply_text(reply, "error"); }

// A refused query gives nullopt, but an accepted one without a score gives a record of 0, which
// any score above 0 beats.
std::optional<WorldRecord> read_world_record(const Json& reply) {
  if (reply_status(reply) != 1) return std::nullopt;
  return WorldRecord{reply_number(reply, "score"), reply_text(reply, "player")};
}

std::vector<RankingRow> read_ranking(const Json& reply) {
  std::vector<RankingRow> rows;
  // A missing or negative size gives no rows, and a huge one is held to max_ranking_rows before
  // the loop allocates anything.
  const double size = std::clamp(reply_number(reply, "SIZE"), 0.0, double(max_ranking_rows));
  for (std::size_t i = 0; i < static_cast<std::size_t>(size); ++i) {
    const std::string n = std::to_string(i);
    RankingRow row;
    row.user_id = reply_text(reply, "PLAYER" + n);
    row.level = reply_whole(reply, "LEVEL" + n);
    row.country = reply_whole(reply, "COUNTRY" + n);
    row.score = reply_number(reply, "SCORE" + n);
    // A row is added even when its members are missing, with an empty id and zeros, so that row i
    // of the reply stays at index i.
    rows.push_back(std::move(row));
  }
  return rows;
}

// Overwrites the e-mail, the country and every progress number, with an empty text or 0 where the
// reply lacks one. It does not look at the status, so the caller must do that first or a refusal
// would wipe these values. The user id, the names and the password are left as they are.
void read_login_profile(const Json& reply, game::Profile& profile) {
  profile.email = reply_text(reply, "email");
  profile.country = reply_whole(reply, "country");
  for_each_progress_number(profile, [&](const char* key, auto& number) {
    // The type of the member picks the reader when the code is compiled: an int is cut and
    // clamped, while the others keep the fraction and range of a double.
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(number)>, int>) {
      number = reply_whole(reply, key);
    } else {
      number = reply_number(reply, key);
    }
  });
}

}  // namespace online

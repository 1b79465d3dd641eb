/*
 * Builds the game server's requests and turns its replies into plain structs. A request function
 * fills a ServerRequest with a path, an optional body and two flags, and post_of adds the session
 * token when the request is to be sent. A reply goes through two stages: read_reply,
 * read_play_reply or read_board_reply reduces the body to known members of limited length, then
 * functions such as read_board, read_ranking and read_play_verdict take their values from that
 * Json. The second stage reads an absent or mistyped member as zero or empty text, so callers test
 * the status first. Nothing is kept between calls.
 */
#include "game/server_api.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <type_traits>

#include "chart/text_conventions.hpp"
#include "engine/core/flat_json.hpp"
#include "engine/core/utf8.hpp"
#include "engine/core/http.hpp"
#include "engine/core/ini.hpp"

namespace online {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string whole(int value) { return std::to_string(value); }

// Calls visit(key, number) for every progress number of the profile, under the keys that
// the login reply and the profile's save share, in the order the save sends them.
template <class Visit>
void for_each_progress_number(game::Profile& profile, Visit visit) {
  // The numbers are handed over by reference, so a visitor can also write them, as
  // read_login_profile does. A key added here needs an entry in reply_field_limit too, since
  // read_reply keeps only the members named there.
  rules::Progress& p = profile.progress;
  visit("avatar", profile.avatar);
  visit("level", p.level);
  visit("credit", p.credits);
  visit("ban", profile.ban);
  visit("score", p.total_score);
  visit("xp", p.experience);
  visit("xp_max", p.experience_needed);
  visit("sd", p.grades.all_perfect);
  visit("sp", p.grades.full_combo);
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
  // The min above keeps substr from throwing on a key shorter than the prefix; such a key leaves
  // no digits and ends here. Refusing leading zeros means one row has one spelling: "PLAYER7" is
  // row 7, "PLAYER07" is nothing. Three digits at most also keep the sum far from overflow.
  if (!key.starts_with(prefix) || digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0'))
    return std::nullopt;
  std::size_t row = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    row = row * 10 + static_cast<std::size_t>(c - '0');
  }
  return row;
}

// The members of the replies the game reads, with the characters a text of each may keep.
std::optional<std::size_t> reply_field_limit(std::string_view key) {
  // The names are case sensitive: "score" is a single value, while "SCORE" counts only with a row
  // number behind it.
  if (key == "player") return game::max_user_id_chars;
  if (key == "email") return max_email_chars;
  if (key == "error") return max_explanation_chars;
  if (key == "session" || key == "chart" || key == "play") return max_token_chars;
  if (key == "grade" || key == "date") return max_value_chars;
  static const char* const values[] = {"return", "returne", "score", "SIZE",   "avatar", "country", "ban",
                                       "level",  "credit",  "xp",    "xp_max", "sd",     "sp",      "a",
                                       "b",      "c",       "d",     "f",      "bs",
                                       "rank",   "count",   "best",  "world_record"};
  for (const char* value : values) {
    if (key == value) return max_value_chars;
  }
  // Rows count from 0, so with a limit of 100 the last one accepted is "PLAYER99"; "PLAYER100"
  // parses as a row but falls through to nullopt.
  if (const auto row = row_of(key, "PLAYER"); row && *row < max_ranking_rows) return game::max_user_id_chars;
  for (const char* column : {"AVATAR", "LEVEL", "COUNTRY", "SCORE"}) {
    if (const auto row = row_of(key, column); row && *row < max_ranking_rows) return max_value_chars;
  }
  return std::nullopt;
}

// The empty post is what marks a request as a GET.
ServerRequest get(std::string path) { return ServerRequest{std::move(path), std::nullopt, false, false}; }

// A POST of form fields.
ServerRequest form_post(std::string path, const Pairs& fields, bool acts_for_player, bool carries_password) {
  return ServerRequest{std::move(path), engine::HttpPost{engine::form_content_type, engine::form_body(fields), {}},
                       acts_for_player, carries_password};
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes past the end count as zero, so the last group can be built like the others. The cast
    // to unsigned char keeps bytes above 127 from turning negative and spilling into the
    // neighbouring bits.
    const auto byte = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
    const unsigned group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    text += digits[(group >> 18) & 63];
    text += digits[(group >> 12) & 63];
    // Padding replaces the digits that hold no input bits. The single byte "M" (77) gives the
    // digits 19 and 16, then two signs of padding: "TQ==".
    text += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? digits[group & 63] : '=';
  }
  return text;
}

}  // namespace

// The token goes into a copy, so the request itself holds none and can be sent again with a newer
// one. A request without a body yields an empty form.
engine::HttpPost post_of(const ServerRequest& request, const std::string& session_token) {
  engine::HttpPost post = request.post.value_or(engine::HttpPost{engine::form_content_type, "", {}});
  if (request.acts_for_player) post.headers.push_back("Authorization: Bearer " + session_token);
  return post;
}

const char* country_name(int country) {
  // In the order of the flag picture's frames.
  static constexpr const char* names[country_count] = {
      "World",   "Argentina", "Brazil",         "Chile",  "Colombia", "Mexico",  "Peru",  "Spain",
      "United States", "United Kingdom", "France", "Germany", "Italy", "Japan", "Sweden"};
  // Both -1 and 15 give "World". The table must hold exactly country_count names: with fewer, the
  // rest would be null pointers and still compile.
  return country >= 0 && country < country_count ? names[country] : names[0];
}

ServerRequest ranking_request() { return get("/pm/ranking/get_ranking.php"); }

ServerRequest record_query(const std::string& song_digest) {
  return get(engine::build_query("/pm/ranking/get_record.php", {{"song_md5", song_digest}}));
}

ServerRequest board_query(const std::string& chart_identity, rules::Judging judging, const std::string& user_id) {
  Pairs pairs{{"chart", chart_identity}, {"judging", judging == rules::Judging::hard ? "hard" : "normal"}};
  if (!user_id.empty()) pairs.emplace_back("player", user_id);
  return get(engine::build_query("/pm/ranking/get_board.php", pairs));
}

ServerRequest replay_query(const std::string& play) {
  return get(engine::build_query("/pm/ranking/get_replay.php", {{"play", play}}));
}

// There is no session yet, so the request does not act for the player, but its flag for a password
// makes carries_secret() true.
ServerRequest login_request(const std::string& user_id, const std::string& password) {
  return form_post("/pm/players/login.php", {{"player", user_id}, {"pass", password}}, false, true);
}

ServerRequest password_recovery_request(const std::string& email, const std::string& user_id) {
  return get(engine::build_query("/pm/mail/recovey_password.php", {{"mail_to", email}, {"userid", user_id}}));
}

ServerRequest registration_request(const game::Profile& a) {
  return form_post("/pm/players/register_player.php",
                   {{"name", a.name},
                    {"lastname", a.last_name},
                    {"player", a.user_id},
                    {"pass", a.password},
                    {"email", a.email},
                    {"country", whole(a.country)},
                    {"avatar", whole(a.avatar)}},
                   false, true);
}

// Combines two sources: the avatar and the names come from the current profile, everything else
// from the change. The request carries both the session token and the current password.
ServerRequest account_change_request(const game::Profile& current, const AccountChange& change) {
  // The player is the session's.
  Pairs fields{{"nplayer", change.user_id},
               {"email", change.email},
               {"country", whole(change.country)},
               {"avatar", whole(current.avatar)},
               {"pass", change.current_password}};
  // The names, which the screen does not change, as far as this machine knows them.
  const game::Profile start;
  // A name still equal to that of a fresh profile counts as unknown and is left out, so the
  // default is not sent as if the player had entered it.
  if (current.name != start.name) fields.emplace_back("name", current.name);
  if (current.last_name != start.last_name) fields.emplace_back("lastname", current.last_name);
  if (!change.new_password.empty()) fields.emplace_back("newpass", change.new_password);
  return form_post("/pm/players/update_info.php", fields, true, true);
}

// The form is empty because the session token alone says whose profile is meant; logout_request
// works the same way.
ServerRequest profile_request() { return form_post("/pm/players/get_profile.php", {}, true, false); }

ServerRequest logout_request() { return form_post("/pm/players/logout.php", {}, true, false); }

// A submission can take two rounds. The first goes without the song file; when read_play_verdict
// gives song_file_wanted, the same play is sent again with the same id and the file. The file
// travels as base64 because a JSON text must be valid UTF-8 and a file's bytes need not be.
ServerRequest play_submission(const std::string& play_id, const std::string& replay_text,
                              const std::string* song_file) {
  Json body{{"play_id", play_id}, {"replay", replay_text}};
  if (song_file) body["song_file"] = base64(*song_file);
  // The replace handler turns invalid UTF-8 in the replay text into replacement characters; the
  // default handler would throw from dump.
  return ServerRequest{"/pm/ranking/submit_play.php",
                       engine::HttpPost{engine::json_content_type, body.dump(-1, ' ', false, Json::error_handler_t::replace), {}},
                       true, false};
}

ServerRequest bug_report(const std::string& user_id, const std::string& text) {
  // The session names the reporter: the server files the report under the session's player.
  return form_post("/pm/report_bug.php", {{"player", user_id}, {"bug", text}}, true, false);
}

ServerRequest news_request() { return get("/pm/news_update.ini"); }

std::string tune_pack_path(const std::string& code) { return "/pm/game_data/" + code + ".zip"; }

std::string new_play_id() {
  std::random_device source;
  static constexpr char digits[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    // Four words of 32 bits give eight digits each, the lowest four bits first: 0x1234abcd is
    // written "dcba4321".
    for (unsigned word = source(), k = 0; k < 8; ++k, word >>= 4) id += digits[word & 15];
  }
  return id;
}

Json read_reply(std::string_view body) { return engine::read_flat_json(body, reply_field_limit); }

namespace {

// The whole reply as JSON, when it nests no deeper than `most` levels (a hostile server
// could otherwise make the parser recurse without end); a discarded value otherwise.
Json parse_nested(std::string_view body, int most) {
  // The depth is counted in a plain loop before the parser sees the text. Brackets inside a text
  // do not count, and an escaped quote does not end one, so "a\"{" adds no level.
  int depth = 0;
  bool in_text = false, escaped = false;
  for (const char c : body) {
    if (in_text) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_text = false;
      }
    } else if (c == '"') {
      in_text = true;
    } else if (c == '{' || c == '[') {
      if (++depth > most) return Json(Json::value_t::discarded);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  // With exceptions off, malformed JSON also comes back as a discarded value, so callers need only
  // ask is_object().
  return Json::parse(body, nullptr, false);
}

// A nested object read as a reply of its own.
Json read_member(const Json& object) { return object.is_object() ? read_reply(object.dump()) : Json(); }

}  // namespace

// Reads the body twice: the flat reading supplies the plain members, the nested one only the
// profile. When the nested reading fails, the plain members still stand. A profile that is no
// object becomes null, which read_play_verdict ignores.
Json read_play_reply(std::string_view body) {
  Json reply = read_reply(body);
  if (!reply.is_object()) return reply;
  const Json whole = parse_nested(body, 3);
  if (whole.is_object() && whole.contains("profile")) reply["profile"] = read_member(whole["profile"]);
  return reply;
}

Json read_board_reply(std::string_view body) {
  Json reply = read_reply(body);
  if (!reply.is_object()) return reply;
  // Three levels are just what a board needs: the reply, its "rows" array and each row's object.
  // One level more anywhere discards the nested reading, and the reply keeps its flat members
  // only.
  const Json whole = parse_nested(body, 3);
  if (!whole.is_object()) return reply;
  if (whole.contains("own")) reply["own"] = read_member(whole["own"]);
  if (whole.contains("rows") && whole["rows"].is_array()) {
    Json rows = Json::array();
    for (const Json& row : whole["rows"]) {
      if (rows.size() >= max_board_rows) break;
      // A row that is no object is kept as null and later read as a BoardRow of defaults, so the
      // rows after it keep their places.
      rows.push_back(read_member(row));
    }
    reply["rows"] = std::move(rows);
  }
  return reply;
}

std::string read_news_reply(std::string_view body) {
  const engine::IniFile notice = engine::IniFile::parse(body);
  engine::IniFile kept;
  auto copy = [&](const char* section, const char* key, std::size_t most_bytes) {
    // An absent key stays absent instead of being written as empty text. Anything outside the five
    // keys copied below is dropped.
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

// Tells a missing status from a status of 0, which reply_whole alone could not. Null, true, false,
// arrays and objects count as missing. Comparing the result with 1 is enough for callers, as an
// empty optional never equals a number.
std::optional<int> reply_status(const Json& reply, StatusKey key) {
  const char* name = key == StatusKey::password_recovery ? "returne" : "return";
  if (!reply.is_object() || !reply.contains(name)) return std::nullopt;
  const Json& value = reply[name];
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
  // Infinity and NaN become 0, so callers can clamp and convert the result without checking it.
  return std::isfinite(value) ? value : 0;
}

int reply_whole(const Json& reply, const std::string& key) {
  // Rounds toward zero, so 2.9 gives 2 and -2.9 gives -2. The clamp must come before the cast,
  // because converting a double outside int's range is undefined: 3e10 becomes 2147483647.
  const double value = std::trunc(reply_number(reply, key));
  return static_cast<int>(
      std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

std::string reply_text(const Json& reply, const std::string& key) {
  if (!reply.is_object()) return {};
  const auto found = reply.find(key);
  if (found == reply.end()) return {};
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number()) return chart::write_number(found->get<double>());
  return {};
}

std::string reply_error(const Json& reply) { return reply_text(reply, "error"); }

std::string reply_session(const Json& reply) {
  // Sent as a text of letters, digits, "-" and "_" (hex or base64url): anything else is no
  // token of our server's.
  const auto found = reply.is_object() ? reply.find("session") : reply.end();
  // Stricter than reply_text, which would accept a number and write it out as text.
  if (!reply.is_object() || found == reply.end() || !found->is_string()) return {};
  const std::string token = found->get<std::string>();
  // The token ends up in the Authorization header that post_of builds, where a space or line break
  // would spoil the header. One wrong character rejects the whole token: "abc=" gives an empty
  // text.
  const bool plain = !token.empty() && std::all_of(token.begin(), token.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_';
  });
  return plain ? token : std::string();
}

std::optional<WorldRecord> read_world_record(const Json& reply) {
  if (reply_status(reply) != 1) return std::nullopt;
  return WorldRecord{reply_number(reply, "score"), reply_text(reply, "player")};
}

std::vector<RankingRow> read_ranking(const Json& reply) {
  std::vector<RankingRow> rows;
  // The clamp bounds the loop whatever the server claims: -5 gives no rows, 5000 gives 100. A row
  // counted in SIZE but absent from the reply still appears, with empty and zero values.
  const double size = std::clamp(reply_number(reply, "SIZE"), 0.0, double(max_ranking_rows));
  for (std::size_t i = 0; i < static_cast<std::size_t>(size); ++i) {
    const std::string n = std::to_string(i);
    RankingRow row;
    row.user_id = reply_text(reply, "PLAYER" + n);
    row.level = reply_whole(reply, "LEVEL" + n);
    row.country = reply_whole(reply, "COUNTRY" + n);
    row.score = reply_number(reply, "SCORE" + n);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Overwrites rather than merges: a member the reply lacks sets its field to zero or empty text.
// Call it only once the status is known to be 1, or a refusal would wipe the profile's progress.
void read_login_profile(const Json& reply, game::Profile& profile) {
  profile.email = reply_text(reply, "email");
  profile.country = reply_whole(reply, "country");
  for_each_progress_number(profile, [&](const char* key, auto& number) {
    // The field's own type picks the reader, so an int field gets the truncated and clamped value
    // and the others keep their fraction and range.
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(number)>, int>) {
      number = reply_whole(reply, key);
    } else {
      number = reply_number(reply, key);
    }
  });
}

// A verdict starts as refused, so an unknown or missing status is a refusal too, perhaps with no
// words. The profile is there only if the reply came through read_play_reply.
PlayVerdict read_play_verdict(const Json& reply) {
  PlayVerdict verdict;
  const std::optional<int> status = reply_status(reply);
  if (status == 1) {
    verdict.kind = PlayVerdict::stored;
    verdict.rank = reply_whole(reply, "rank");
    verdict.world_record = reply_whole(reply, "world_record") == 1;
    verdict.best = reply_whole(reply, "best") == 1;
    if (reply.contains("profile") && reply["profile"].is_object()) verdict.profile = reply["profile"];
  } else if (status == 2) {
    verdict.kind = PlayVerdict::song_file_wanted;
  } else {
    verdict.refusal = reply_error(reply);
  }
  return verdict;
}

namespace {

BoardRow read_board_row(const Json& row) {
  return BoardRow{reply_text(row, "player"), reply_whole(row, "country"), reply_number(row, "score"),
                  reply_text(row, "grade"),  reply_text(row, "date"),     reply_text(row, "play")};
}

}  // namespace

// The count is the server's total and may exceed the number of rows, which read_board_reply has
// already limited.
std::optional<Board> read_board(const Json& reply) {
  if (reply_status(reply) != 1) return std::nullopt;
  Board board;
  board.count = std::max(0, reply_whole(reply, "count"));
  if (reply.contains("rows") && reply["rows"].is_array()) {
    for (const Json& row : reply["rows"]) board.rows.push_back(read_board_row(row));
  }
  // An own score counts only with a rank of 1 or more; otherwise `own` stays empty and own_rank
  // stays 0, so the two agree.
  if (reply.contains("own") && reply["own"].is_object() && reply_whole(reply["own"], "rank") > 0) {
    board.own = read_board_row(reply["own"]);
    board.own_rank = reply_whole(reply["own"], "rank");
  }
  return board;
}

}  // namespace online

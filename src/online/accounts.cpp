/*
 * Holds the text rules and the login state changes behind the account screens. Typed answers are
 * cleaned first and then checked, and a field counts as unfilled while it equals a start value of
 * game::Profile. Logging in, taking a profile and logging out all change game.profile in memory
 * first and then write or forget the copy on the device, an order that must stay.
 */
#include "online/accounts.hpp"

#include <algorithm>
#include <string_view>

#include "engine/core/utf8.hpp"
#include "engine/engine.hpp"
#include "game/settings_file.hpp"
#include "game/server_exchange.hpp"

namespace online {
namespace {

void remove_all(std::string& text, std::string_view characters) {
  std::erase_if(text, [&](char c) { return characters.find(c) != std::string_view::npos; });
}

}  // namespace

// For "ab c" and a line break, text gives "ab c", user_id gives "AB C" and user_id_no_spaces gives
// "AB_C". Bytes of non-ASCII characters fall outside a to z and stay as they are.
std::string cleaned(std::string answer, Answer kind) {
  remove_all(answer, "\r\n");
  if (kind == Answer::text) return answer;
  // Only ASCII letters are raised, as the server raises them.
  for (char& c : answer) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == ' ' && kind == Answer::user_id_no_spaces) c = '_';
  }
  return answer;
}

std::string cleaned_address(std::string answer) {
  answer = cleaned(std::move(answer), Answer::text);
  remove_all(answer, "# ");
  return answer;
}

// Counts characters, not bytes, so accented letters cost one each; a user id of exactly the
// maximum passes.
engine::Checked<> check_user_id(const std::string& user_id) {
  if (engine::count_chars(user_id) > game::max_user_id_chars)
    return engine::refuse("Only " + std::to_string(game::max_user_id_chars) + " characters are allowed for the user id.");
  return {};
}

engine::Checked<> check_new_password(const std::string& password) {
  if (engine::count_chars(password) < min_password_chars)
    return engine::refuse("The password needs at least " + std::to_string(min_password_chars) + " characters.");
  return {};
}

engine::Checked<> check_address(const std::string& email) {
  if (email.find('@') == std::string::npos) return engine::refuse("Please enter a valid email address.");
  return {};
}

// The value is compared with every start value, whichever field it came from, so typing a
// placeholder's exact text counts as leaving the field empty.
bool is_placeholder(const std::string& value) {
  static const game::Profile start;
  return value == start.user_id || value == start.password || value == start.name || value == start.last_name ||
         value == start.email;
}

std::string initial_answer(const std::string& value) { return is_placeholder(value) ? std::string() : value; }

std::string shown_value(const std::string& value) {
  static const game::Profile start;
  if (value == start.user_id) return "User ID";
  if (value == start.password) return "Password";
  if (value == start.name) return "Name";
  if (value == start.last_name) return "Last name";
  if (value == start.email) return "Email";
  return value;
}

int step_country(int country, int direction) {
  // The remainder of a negative number is negative in C++, hence the added count: from country 0
  // with direction -1, -1 becomes country_count - 1, the last country.
  return ((country + direction) % country_count + country_count) % country_count;
}

std::string account_refusal(const Json& reply) {
  // A reply without a status counts as 0 and so falls to the server's own message.
  switch (reply_status(reply).value_or(0)) {
    case 2: return "This player already exists.";
    case 3: return "This email has already been linked to an account.";
    default: return error_message_for(reply);
  }
}

void log_in(game::Game& game, const Json& reply, const std::string& session) {
  game::Profile& p = game.profile;
  p.session = session;
  // Back to the placeholder, so the login screen treats the password as not filled in. These
  // fields are set before take_profile, which writes the local profile.
  p.password = game::Profile{}.password;
  p.auto_login = false;
  p.logged_in = true;
  game.settings.keep_login = true;
  take_profile(game, reply);
}

void take_profile(game::Game& game, const Json& reply) {
  read_login_profile(reply, game.profile);
  game::write_local_profile(game);
}

bool end_session(game::Game& game) {
  // Copied first, because the reset on the next line wipes it.
  const std::string user_id = game.profile.user_id;
  game.profile = game::Profile{};
  game.profile.user_id = user_id;
  game.settings.keep_login = false;
  return game::forget_local_profile(game);
}

bool log_out(game::Game& game) {
  // Must come before the reset, which clears logged_in. end_session sends no such request, since
  // there the server has already ended the session.
  if (game.profile.logged_in) send_and_forget(game, logout_request());
  game.profile = game::Profile{};
  game.settings.keep_login = false;
  return game::forget_local_profile(game);
}

}  // namespace online

#pragma once
// The rules of the account screens that are not drawing: how typed answers are cleaned,
// which fields still hold their placeholders, and what logging in and out change.
#include <string>

#include "engine/core/checked.hpp"
#include "game/game.hpp"
#include "game/server_api.hpp"

namespace online {

// The server refuses shorter new passwords too.
inline constexpr std::size_t min_password_chars = 8;

enum class Answer {
  text,              // line breaks removed
  user_id,           // also raised to upper case
  user_id_no_spaces  // also its spaces become "_" (the account change)
};
std::string cleaned(std::string answer, Answer kind);
// The recovery address: also without "#" and spaces.
std::string cleaned_address(std::string answer);

// The checks of what was typed on the account screens, before anything is sent; a
// refusal's reason is what the player is told.
engine::Checked<> check_user_id(const std::string& user_id);       // at most 10 characters
engine::Checked<> check_new_password(const std::string& password);  // at least 8 characters
engine::Checked<> check_address(const std::string& email);          // holds an "@"
// The field still holds the placeholder that means "not filled in".
bool is_placeholder(const std::string& value);
// What a dialog shows first for a field: its value, or nothing while it is a placeholder.
std::string initial_answer(const std::string& value);
// What an empty field shows in plain words ("User ID" for the stored "USER_ID"); any other
// value as it is.
std::string shown_value(const std::string& value);
// The next country from `country` in the direction (-1 or 1), wrapping around.
int step_country(int country, int direction);

// What the player is told when the server refuses a registration or a change of account
// data: the user id or the address is taken, or the server's own reason.
std::string account_refusal(const Json& reply);

// A login (or a registration's first profile) answered with status 1: the profile from
// the server and the session, kept on the device; the password is forgotten.
void log_in(game::Game& game, const Json& reply, const std::string& session);
// A profile the server answered for the logged-in player: kept as the login keeps it.
void take_profile(game::Game& game, const Json& reply);
// The server ended the session: logged out on this machine, nothing kept on the device,
// the user id left for the login screen. False when settings.dat could not be written.
bool end_session(game::Game& game);
// Logs out: the server ends the player's sessions (its reply is not read), and every
// profile field is back to its start value, nothing kept on the device. False when
// settings.dat could not be written.
bool log_out(game::Game& game);

}  // namespace online

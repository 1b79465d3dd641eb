/*
 * Lets the player edit a copy of the account's user id, password, email and country and sends it
 * to the server. step() turns input into questions or country steps, and on_answer() stores the
 * replies in change_. The update button runs the checks in update(), which ends by asking for the
 * current password; the answer to that sends the request. async_http() then takes the reply, and
 * the profile changes only when the server accepts.
 */
#include "online/account_change_screen.hpp"

#include "engine/engine.hpp"
#include "game/settings_file.hpp"
#include "online/accounts.hpp"

namespace online {

void AccountChangeScreen::create() {
  controls_.add({274, 83, 697, 143});
  controls_.add({274, 163, 697, 223});
  controls_.add({274, 241, 697, 302});
  controls_.add({360, 336, 600, 376}, true, true);
  controls_.add({384, 409, 574, 469});
  controls_.add({364, 343, 394, 368}, false);
  controls_.add({560, 346, 595, 366}, false);
  const game::Profile& p = game().profile;
  // Edits stay in this copy, so leaving the screen without an update drops them. Both passwords
  // start empty.
  change_ = AccountChange{p.user_id, p.email, p.country, "", ""};
}

// Stops at the first check that fails, and does nothing while an exchange is waiting. Passing them
// all only opens the password question; on_answer() sends the request.
void AccountChangeScreen::update() {
  if (exchange_.waiting()) return;
  if (auto user_id = check_user_id(change_.user_id); !user_id) {
    engine().dialogs().show_message(user_id.reason());
    return;
  }
  if (is_placeholder(change_.user_id) || is_placeholder(change_.email)) {
    toast("Please fill in every field.");
    return;
  }
  if (auto address = check_address(change_.email); !address) {
    toast(address.reason());
    return;
  }
  // An empty new password means no change, so a refusal of it is ignored.
  if (auto password = check_new_password(change_.new_password); !change_.new_password.empty() && !password) {
    engine().dialogs().show_message(password.reason());
    return;
  }
  // The current password proves the change; the game does not keep it.
  ask(current_password_answer, "Your current password", "", true);
}

void AccountChangeScreen::step() {
  if (left()) return;
  if (game().panels.menu().back) {
    // Leaving now would lose the reply: async_http() ignores events once the screen is left, so
    // the profile would miss a change the server made.
    if (exchange_.waiting()) {
      toast("Please wait...");
    } else {
      leave(game::screens::profile);
    }
    return;
  }
  const ui::ControlEvent event = controls_.update(engine().input(), game().panels.menu());
  switch (event.control) {
    case user_id_field: ask(user_id_field, "Player", change_.user_id); break;
    case password_field: ask(password_field, "New password (empty: unchanged)", change_.new_password, true); break;
    case email_field: ask(email_field, "Email", change_.email); break;
    // An event with step 0 moves forward by 1, while a step of -1 goes back.
    case country_choice: change_.country = step_country(change_.country, event.step == 0 ? 1 : event.step); break;
    case previous_country: change_.country = step_country(change_.country, -1); break;
    case next_country: change_.country = step_country(change_.country, 1); break;
    case update_button: update(); break;
    default: break;
  }
}

void AccountChangeScreen::on_answer(int field, const std::string& text) {
  if (field == user_id_field) change_.user_id = cleaned(text, Answer::user_id_no_spaces);
  if (field == password_field) change_.new_password = cleaned(text, Answer::text);
  if (field == email_field) change_.email = cleaned(text, Answer::text);
  if (field == current_password_answer) {
    change_.current_password = cleaned(text, Answer::text);
    send(account_change_request(game().profile, change_));
    // Cleared only after the request has been built from it.
    change_.current_password.clear();
  }
}

void AccountChangeScreen::changed(const Json& reply) {
  game::Game& g = game();
  game::Profile& p = g.profile;
  p.user_id = change_.user_id;
  p.email = change_.email;
  // A new password ended every session: the server answered this client's new one.
  if (const std::string session = reply_session(reply); !session.empty()) p.session = session;
  p.country = change_.country;
  // Comes after the profile's fields are set, so that the new values are there to be written.
  if (g.settings.keep_login) game::write_local_profile(g);
  toast("Your info has been changed!");
  leave(game::screens::profile);
}

void AccountChangeScreen::async_http(const engine::HttpEvent& event) {
  if (left()) return;
  const ExchangeOutcome outcome = take(event);
  if (outcome.kind == ExchangeOutcome::failed) toast(outcome.message);
  if (outcome.kind != ExchangeOutcome::answered) return;
  if (reply_status(outcome.reply) == 1) {
    changed(outcome.reply);
  } else {
    // The screen stays open with the entered values, so the player can correct them and try again.
    toast(account_refusal(outcome.reply));
  }
}

void AccountChangeScreen::draw(engine::Graphics& g) {
  draw_field(g, "account_field", user_id_field, 285, 101, change_.user_id);
  // With no new password entered, the field is drawn with the password of a default Profile;
  // change_ itself stays empty.
  draw_field(g, "account_field", password_field, 285, 181,
             change_.new_password.empty() ? game::Profile{}.password : change_.new_password, true);
  draw_field(g, "account_field", email_field, 285, 258, change_.email);
  draw_country(g, change_.country, previous_country, next_country, 480, 356);
  draw_button(g, "account_button_update", update_button, exchange_.waiting() ? 0.7 : 1);
  controls_.draw_focus(g, glow(), focus_colour);
}

}  // namespace online

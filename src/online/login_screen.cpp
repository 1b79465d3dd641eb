/*
 * Runs the login and the password recovery side by side, each over its own ServerExchange. Typed
 * answers are stored straight in game.profile, which log_in and draw read back. A successful reply
 * goes through online::log_in, which stores the session and the profile, and then the screen
 * leaves for the profile. A session already in the profile changes the request: the profile is
 * asked for instead of a login.
 */
#include "online/login_screen.hpp"

#include "engine/engine.hpp"
#include "online/accounts.hpp"

namespace online {

void LoginScreen::create() {
  // Added in the order of Field, because step compares the control's number with that enum.
  // recovery_address has no control and names only the dialog.
  controls_.add({270, 123, 694, 185});
  controls_.add({270, 203, 694, 265});
  controls_.add({364, 278, 585, 343});
  controls_.add({273, 357, 453, 402});
  controls_.add({506, 357, 685, 402});
  start_common_music();
  // With auto_login set the login starts as the screen opens, and the focus stands on its button.
  if (game().profile.auto_login) {
    controls_.set_focus(login_button);
    log_in();
  }
}

void LoginScreen::log_in() {
  const game::Profile& p = game().profile;
  if (!p.session.empty()) {
    // Just registered: the server's session brings the profile.
    send(profile_request());
    return;
  }
  // Both fields must be filled in: one left at its placeholder stops the login before anything is
  // sent.
  if (is_placeholder(p.user_id) || is_placeholder(p.password)) {
    toast("Please enter your user id and password.");
    return;
  }
  send(login_request(p.user_id, p.password));
}

void LoginScreen::step() {
  if (left()) return;
  if (game().panels.menu().back) {
    leave(game::screens::main_menu, true);
    return;
  }
  const ui::ControlEvent event = controls_.update(engine().input(), game().panels.menu());
  const game::Profile& p = game().profile;
  switch (event.control) {
    case user_id_field: ask(user_id_field, "Player", p.user_id); break;
    case password_field: ask(password_field, "Password", p.password, true); break;
    case login_button: log_in(); break;
    case register_button: leave(game::screens::registration); break;
    case forgot_button:
      // The recovery request names the user id along with the address, so the id has to be there
      // before the address is asked for.
      if (is_placeholder(p.user_id)) {
        toast("Please enter your user id first.");
      } else {
        ask(recovery_address, "Email associated with your account", "");
      }
      break;
    default: break;
  }
}

void LoginScreen::on_answer(int field, const std::string& text) {
  game::Profile& p = game().profile;
  if (field == user_id_field) p.user_id = cleaned(text, Answer::user_id);
  if (field == password_field) p.password = cleaned(text, Answer::text);
  if (field == recovery_address) {
    const std::string address = cleaned_address(text);
    // An answer of only spaces and "#" is empty once cleaned, and nothing is sent.
    if (!address.empty()) recovery_.send(game(), password_recovery_request(address, p.user_id));
  }
}

void LoginScreen::async_http(const engine::HttpEvent& event) {
  if (left()) return;
  // Takes the outcome from the exchange directly, not through AccountScreen::take, which would
  // leave for the login screen, the one already open.
  const ExchangeOutcome login = exchange_.take(engine(), event);
  if (login.kind == ExchangeOutcome::failed) {
    // A session that did not last: the player logs in with the password now.
    game().profile.session.clear();
    toast(login.message);
  }
  if (login.kind == ExchangeOutcome::answered) {
    const std::optional<int> status = reply_status(login.reply);
    // A login answers its session; the profile asked with a registration's session does not.
    const std::string& kept = game().profile.session;
    const std::string session = kept.empty() ? reply_session(login.reply) : kept;
    // Status 1 alone is not enough: without a session from the reply or the profile, the player
    // stays here and is told to try again.
    if (status == 1 && !session.empty()) {
      // Qualified, because the member log_in hides the free function of the same name.
      online::log_in(game(), login.reply, session);
      leave(game::screens::profile);
      return;
    }
    if (status == 1) {
      toast("The server did not open a session. Please try again.");
    } else {
      toast(status == 2 ? "Incorrect player or password." : error_message_for(login.reply));
    }
  }
  // The same event is offered to the second exchange too, since a login and a recovery can be
  // waiting at once. Its status is read under a key of its own.
  const ExchangeOutcome recovery = recovery_.take(engine(), event);
  if (recovery.kind == ExchangeOutcome::failed) toast(recovery.message);
  if (recovery.kind == ExchangeOutcome::answered) {
    const std::optional<int> status = reply_status(recovery.reply, StatusKey::password_recovery);
    if (status == 1) {
      toast("An email with your new password was sent.");
    } else if (status == 2) {
      toast("There is no email associated with this account.");
    } else {
      toast(error_message_for(recovery.reply));
    }
  }
}

void LoginScreen::draw(engine::Graphics& g) {
  const game::Profile& p = game().profile;
  draw_field(g, "account_field", user_id_field, 285, 141, p.user_id);
  draw_field(g, "account_field", password_field, 285, 221, p.password, true);
  draw_button(g, "account_button_login", login_button, exchange_.waiting() ? 0.5 : 1);
  draw_button(g, "account_button_register", register_button);
  draw_button(g, "account_button_forgot", forgot_button, recovery_.waiting() ? 0.5 : 1);
  controls_.draw_focus(g, glow(), focus_colour);
}

}  // namespace online

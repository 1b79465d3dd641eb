/*
 * Collects a new account's data straight into game().profile and sends it as one registration.
 * Pressing a field in step() opens a question, on_answer() stores the cleaned text under the same
 * field number, and sign_up() checks the entries before it sends them. async_http() then either
 * goes on to the login screen or shows the refusal and leaves the entries for another try. While
 * exchange_ waits, sign_up() sends nothing more and the button is drawn at half strength.
 */
#include "online/registration_screen.hpp"

#include "engine/engine.hpp"
#include "online/accounts.hpp"

namespace online {

void RegistrationScreen::create() {
  // The order must be that of the Control enum, since a control is known by its number: in the
  // second row the user id on the left is 2 and the e-mail on the right is 3.
  controls_.add({268, 137, 474, 172});
  controls_.add({485, 137, 690, 172});
  controls_.add({268, 177, 474, 211});
  controls_.add({484, 177, 690, 211});
  controls_.add({268, 216, 474, 251});
  controls_.add({488, 222, 694, 256}, true, true);
  controls_.add({374, 347, 586, 415});
  // The two arrows lie inside the country box added above, but are controls of their own, numbers
  // 7 and 8.
  controls_.add({490, 228, 520, 250}, false);
  controls_.add({660, 228, 692, 250}, false);
}

void RegistrationScreen::sign_up() {
  if (exchange_.waiting()) return;
  const game::Profile& p = game().profile;
  // The checks run one at a time and the first that fails ends the sign-up, so the player sees one
  // message and nothing is sent.
  if (auto user_id = check_user_id(p.user_id); !user_id) {
    engine().dialogs().show_message(user_id.reason());
    return;
  }
  for (const std::string* field : {&p.name, &p.last_name, &p.email, &p.user_id, &p.password}) {
    if (is_placeholder(*field)) {
      toast("Please fill in every field.");
      return;
    }
  }
  if (auto address = check_address(p.email); !address) {
    toast(address.reason());
    return;
  }
  if (auto password = check_new_password(p.password); !password) {
    engine().dialogs().show_message(password.reason());
    return;
  }
  send(registration_request(p));
}

void RegistrationScreen::step() {
  if (left()) return;
  if (game().panels.menu().back) {
    leave(game::screens::login);
    return;
  }
  const ui::ControlEvent event = controls_.update(engine().input(), game().panels.menu());
  game::Profile& p = game().profile;
  switch (event.control) {
    case name_field: ask(name_field, "Name", p.name); break;
    case last_name_field: ask(last_name_field, "Last name", p.last_name); break;
    case email_field: ask(email_field, "Email", p.email); break;
    case user_id_field: ask(user_id_field, "Player", p.user_id); break;
    case password_field: ask(password_field, "Password", p.password, true); break;
    // A step of 0 is taken as one country forward; any other step is passed on as it is.
    case country_choice: p.country = step_country(p.country, event.step == 0 ? 1 : event.step); break;
    case previous_country: p.country = step_country(p.country, -1); break;
    case next_country: p.country = step_country(p.country, 1); break;
    case signup_button: sign_up(); break;
    default: break;
  }
}

void RegistrationScreen::on_answer(int field, const std::string& text) {
  game::Profile& p = game().profile;
  switch (field) {
    case name_field: p.name = cleaned(text, Answer::text); break;
    case last_name_field: p.last_name = cleaned(text, Answer::text); break;
    case email_field: p.email = cleaned(text, Answer::text); break;
    case user_id_field: p.user_id = cleaned(text, Answer::user_id); break;
    case password_field: p.password = cleaned(text, Answer::text); break;
    default: break;
  }
}

void RegistrationScreen::async_http(const engine::HttpEvent& event) {
  if (left()) return;
  const ExchangeOutcome outcome = exchange_.take(engine(), event);
  if (outcome.kind == ExchangeOutcome::failed) toast(outcome.message);
  if (outcome.kind != ExchangeOutcome::answered) return;
  // A reply without a status is not equal to 1 either, so it is handled as a refusal.
  if (reply_status(outcome.reply) == 1) {
    toast("You have signed up successfully!");
    game::Profile& p = game().profile;
    // The login screen opens the profile with the new session, or logs in with the
    // password when the server answered none.
    p.session = reply_session(outcome.reply);
    // With a session the password is not needed for the login and goes back to a new profile's
    // default; without one it has to stay.
    if (!p.session.empty()) p.password = game::Profile{}.password;
    p.auto_login = true;
    leave(game::screens::login);
  } else {
    toast(account_refusal(outcome.reply));
  }
}

void RegistrationScreen::draw(engine::Graphics& g) {
  const game::Profile& p = game().profile;
  const char* field = "account_field_small";
  // Each field is drawn under its control's number, so the e-mail can come before the user id here
  // although the enum has them the other way round.
  draw_field(g, field, name_field, 280, 145, p.name);
  draw_field(g, field, last_name_field, 497, 145, p.last_name);
  draw_field(g, field, email_field, 497, 185, p.email);
  draw_field(g, field, user_id_field, 280, 185, p.user_id);
  draw_field(g, field, password_field, 280, 227, p.password, true);
  draw_country(g, p.country, previous_country, next_country, 590, 238);
  g.draw_sprite(engine().sprite("account_avatar"), 0, 320, 300, {.xscale = 0.6, .yscale = 0.6});
  g.draw_sprite(engine().sprite("account_avatar_frame"), 0, 320, 300, {.xscale = 0.6, .yscale = 0.6});
  draw_button(g, "account_button_signup", signup_button, exchange_.waiting() ? 0.5 : 1);
  controls_.draw_focus(g, glow(), focus_colour);
}

}  // namespace online

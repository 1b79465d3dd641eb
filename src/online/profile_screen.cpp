/*
 * Shows the profile held in game().profile at once and refreshes it when the server answers.
 * create() sends the request, async_http() takes an accepted reply into the profile, and draw()
 * reads that profile afresh on each call, so new numbers need no further step to appear. step()
 * turns the back action and the buttons into screen changes; logging out goes through a question
 * first, and on_yes() carries it out.
 */
#include "online/profile_screen.hpp"

#include "chart/text_conventions.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "online/accounts.hpp"

namespace online {

void ProfileScreen::create() {
  // The boxes must be added in the order of the Control enum, because step() and draw() know a
  // control by its number: social is 0, account 1 and logout 2.
  controls_.add({52, 157, 369, 260});
  controls_.add({53, 102, 207, 148});
  controls_.add({218, 102, 370, 148});
  controls_.set_focus(account_button);
  start_common_music();
  // The server's profile, which also tells whether the session still holds.
  send(profile_request());
}

void ProfileScreen::async_http(const engine::HttpEvent& event) {
  // A reply may arrive after the player has left, and must not touch the profile then.
  if (left()) return;
  const ExchangeOutcome outcome = take(event);
  if (outcome.kind == ExchangeOutcome::failed) {
    engine::log_line("profile: the server's profile did not come: " + outcome.message);
  } else if (outcome.kind == ExchangeOutcome::answered && reply_status(outcome.reply) == 1) {
    take_profile(game(), outcome.reply);
  }
}

void ProfileScreen::step() {
  if (left()) return;
  // Back wins over a button pressed in the same frame, as the return skips the controls.
  if (game().panels.menu().back) {
    leave(game::screens::main_menu, true);
    return;
  }
  switch (controls_.update(engine().input(), game().panels.menu()).control) {
    case social_button: game().device.open_social_page(game().paths.social_page); break;
    case account_button: leave(game::screens::account_change); break;
    case logout_button: ask_question(logout_question, "Are you sure you want to log out?"); break;
    default: break;
  }
}

void ProfileScreen::on_yes(int question) {
  if (question != logout_question) return;
  // The logout goes on even when the settings file could not be changed; the player is told so
  // before the screen changes.
  if (!log_out(game())) toast("Your profile could not be removed from this computer's settings file.");
  leave(game::screens::login);
}

void ProfileScreen::draw(engine::Graphics& g) {
  const game::Profile& p = game().profile;
  engine::Engine& e = engine();
  const auto centre = engine::HAlign::center;
  const auto middle = engine::VAlign::middle;
  g.draw_sprite(e.sprite("profile_board"), 0, 480, 270);
  // The player's name, as they wrote it; the user id stands on the right.
  const std::string greeted = is_placeholder(p.name) ? p.user_id : p.name;
  g.draw_text(e.font("font_heading"), 208, 70, "Hello, " + greeted + "!", centre, middle);
  g.draw_text(e.font("font_large_bold"), 725, 85, p.user_id, centre, middle);
  const engine::Font& bold = e.font("font_text_bold");
  const rules::Progress& progress = p.progress;
  g.draw_text(bold, 660, 155, chart::string_zeroes(progress.level, 4), centre, middle);
  g.draw_text(bold, 790, 155, chart::string_zeroes(progress.credits, 4), centre, middle);
  g.draw_text(bold, 725, 215, chart::string_thousand(progress.total_score, "."), centre, middle);
  const double grade_x[4] = {160, 370, 580, 787};
  const int counts[4] = {progress.grades.all_perfect, progress.grades.full_combo, progress.grades.a, progress.grades.f};
  for (int i = 0; i < 4; ++i)
    g.draw_text(e.font("font_level_large"), grade_x[i], 411, std::to_string(counts[i]), centre, middle);
  // Left of the score's label, which the board places where the avatar would reach.
  g.draw_sprite(e.sprite("account_avatar"), 0, 470, 195);
  g.draw_sprite(e.sprite("account_avatar_frame"), 0, 470, 195);
  draw_button(g, "account_button_social", social_button);
  draw_button(g, "account_button_account", account_button);
  draw_button(g, "account_button_logout", logout_button);
  // Drawn last, so that the focus lies over the buttons.
  controls_.draw_focus(g, glow(), focus_colour);
}

}  // namespace online

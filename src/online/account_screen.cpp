/*
 * Carries the dialogs, requests, leaving and drawing that the account screens build on. A screen
 * calls ask or ask_question, which note the dialog's id and subject; async_dialog matches the
 * reply to them and passes it to on_answer or on_yes. Requests go out through send, and take deals
 * with an ended session itself before the screen sees the outcome. Once leave has set left_,
 * dialog answers and further calls of leave do nothing. The drawing helpers place their pictures
 * by the rectangles in controls_.
 */
#include "online/account_screen.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "online/accounts.hpp"
#include "ui/screen_frame.hpp"

namespace online {

// Music that is already playing is left alone, so going from one account screen to another does
// not restart it.
void AccountScreen::start_common_music() {
  engine::Audio& audio = engine().audio();
  if (!audio.music_playing()) audio.play_music(engine().assets().sound_path("music_common"), true);
}

// Only one dialog is remembered: a second ask replaces the id, and a late answer to the first is
// then dropped by async_dialog.
void AccountScreen::ask(int field, const std::string& caption, const std::string& value, bool password) {
  engine::Dialogs& dialogs = engine().dialogs();
  dialog_id_ = password ? dialogs.ask_password(caption, initial_answer(value))
                        : dialogs.ask_text(caption, initial_answer(value));
  dialog_subject_ = field;
  dialog_is_question_ = false;
}

void AccountScreen::ask_question(int question, const std::string& text) {
  dialog_id_ = engine().dialogs().ask_question(text);
  dialog_subject_ = question;
  dialog_is_question_ = true;
}

void AccountScreen::async_dialog(const engine::DialogEvent& event) {
  if (event.id != dialog_id_ || left_) return;
  dialog_id_ = 0;
  if (!event.ok) return;
  if (dialog_is_question_) {
    on_yes(dialog_subject_);
    return;
  }
  const std::string text = cleaned(event.text, Answer::text);
  // The cleaned text only decides whether there is an answer at all: one of nothing but line
  // breaks is dropped. on_answer gets the raw text, so each screen must clean it for the field in
  // question.
  if (!text.empty()) on_answer(dialog_subject_, event.text);
}

void AccountScreen::send(ServerRequest request) {
  if (!exchange_.send(game(), std::move(request)))
    toast(std::string("Your password was not sent: ") + plain_http_refusal);
}

ExchangeOutcome AccountScreen::take(const engine::HttpEvent& event) {
  ExchangeOutcome outcome = exchange_.take(engine(), event);
  if (!outcome.session_ended()) return outcome;
  // The login is ended before leaving, so the login screen opens with the user id kept and the
  // password back at its placeholder. A failed write is only logged; the player is logged out in
  // memory either way.
  if (!end_session(game())) engine::log_line("account: cannot remove the ended login from settings.dat");
  toast(outcome.message);
  leave(game::screens::login);
  return {};
}

void AccountScreen::toast(const std::string& text) { game().device.show_toast(text); }

void AccountScreen::leave(const char* screen_name, bool stop_sounds) {
  if (left_) return;
  // Set before the screen changes, so the first destination wins when two events in one frame both
  // want to leave.
  left_ = true;
  exchange_.forget();
  if (stop_sounds) engine().audio().stop_all();
  engine().goto_screen(screen_name);
}

double AccountScreen::glow() const {
  const auto* frame = screen().find<ui::ScreenFrame>();
  return frame ? frame->glow_alpha() : 1;
}

void AccountScreen::draw_button(engine::Graphics& g, const char* role, int control, double alpha) {
  const engine::Rect& r = controls_.area(control);
  const double s = controls_.scale(control);
  g.draw_sprite(engine().sprite(role), 0, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2,
                {.xscale = s, .yscale = s, .alpha = alpha});
}

// The picture is centred on the control: a rectangle from (270, 123) to (694, 185) puts it at
// (482, 154). The placeholder test comes before the masking, so an unfilled password field reads
// "Password" in a dimmer colour, not as masked characters.
void AccountScreen::draw_field(engine::Graphics& g, const char* role, int control, double x, double y,
                               const std::string& text, bool masked) {
  const engine::Rect& r = controls_.area(control);
  g.draw_sprite(engine().sprite(role), 0, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  const bool placeholder = is_placeholder(text);
  const std::string shown = placeholder ? shown_value(text) : masked ? engine::masked(text) : text;
  g.draw_text(engine().font("font_text"), x, y, shown, engine::HAlign::left, engine::VAlign::top,
              placeholder ? engine::Color::rgb(0x8a94b8) : engine::white);
}

void AccountScreen::draw_flag(engine::Graphics& g, int country, double x, double y) {
  // A country outside 0 to country_count - 1 is drawn with frame 0, so the sprite is not asked for
  // a frame by a bad index.
  const int frame = country >= 0 && country < country_count ? country : 0;
  g.draw_sprite(engine().sprite("account_flags"), frame, x, y);
}

void AccountScreen::draw_country(engine::Graphics& g, int country, int previous_control, int next_control, double x,
                                 double y) {
  const engine::Sprite& arrows = engine().sprite("account_arrows");
  // The arrows' frames follow the order of the loop: 0 for the previous country, 1 for the next.
  int frame = 0;
  for (int control : {previous_control, next_control}) {
    const engine::Rect& r = controls_.area(control);
    const double s = controls_.scale(control);
    g.draw_sprite(arrows, frame++, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, {.xscale = s, .yscale = s});
  }
  draw_flag(g, country, x, y);
  // The flag alone does not say every country: its name goes below it.
  g.draw_text(engine().font("font_text"), x, y + 20, country_name(country), engine::HAlign::center,
              engine::VAlign::top, engine::white);
}

}  // namespace online

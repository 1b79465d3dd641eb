#pragma once
// What the account screens and the ranking share: the common music, the text-entry
// dialogs of their fields, the controls with their keyboard focus, one request to the
// server at a time, and leaving.
#include <string>

#include "game/game_object.hpp"
#include "game/server_exchange.hpp"
#include "ui/screen_controls.hpp"

namespace online {

// The keyboard focus of the account screens: yellow, against their cyan fields.
inline constexpr engine::Color focus_colour = engine::Color::rgb(0xffe14d);

class AccountScreen : public game::GameObject {
 public:
  void async_dialog(const engine::DialogEvent& event) override;

 protected:
  void start_common_music();
  // Asks for a field's text in a dialog filled with its value (nothing while it is a
  // placeholder); a confirmed, non-empty answer comes to on_answer.
  void ask(int field, const std::string& caption, const std::string& value, bool password = false);
  virtual void on_answer(int /*field*/, const std::string& /*text*/) {}
  // A question whose "yes" comes to on_yes.
  void ask_question(int question, const std::string& text);
  virtual void on_yes(int /*question*/) {}

  // Sends the screen's request; the player hears why when it may not go (may_send).
  void send(ServerRequest request);
  // What came of the screen's request. When the server ended the session, the player is
  // logged out and sent to the login screen with the server's words, and the outcome is
  // not the screen's any more (not_ours).
  ExchangeOutcome take(const engine::HttpEvent& event);
  void toast(const std::string& text);
  // Leaves for the screen once; `stop_sounds` stops the music and every effect.
  void leave(const char* screen_name, bool stop_sounds = false);
  bool left() const { return left_; }

  double glow() const;
  // A button's picture centred on its control, at its pressed size, dimmed to `alpha`.
  void draw_button(engine::Graphics& g, const char* role, int control, double alpha = 1);
  // A field's picture centred on its control with its text from (x, y); `masked` for a password.
  void draw_field(engine::Graphics& g, const char* role, int control, double x, double y, const std::string& text,
                  bool masked = false);
  void draw_flag(engine::Graphics& g, int country, double x, double y);
  // The country's flag at (x, y) between the arrows of the two controls.
  void draw_country(engine::Graphics& g, int country, int previous_control, int next_control, double x, double y);

  ui::ScreenControls controls_;
  ServerExchange exchange_;

 private:
  int dialog_id_ = 0, dialog_subject_ = -1;
  bool dialog_is_question_ = false;
  bool left_ = false;
};

}  // namespace online

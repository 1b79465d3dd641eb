#pragma once
// The registration screen: name, last name, e-mail, user id, password and country; the
// sign-up makes the account, and the login screen then logs in by itself.
#include "online/account_screen.hpp"

namespace online {

class RegistrationScreen : public AccountScreen {
 public:
  void create() override;
  void step() override;
  void async_http(const engine::HttpEvent& event) override;
  void draw(engine::Graphics& g) override;

  bool signing_up() const { return exchange_.waiting(); }

 private:
  enum Control {
    name_field,
    last_name_field,
    user_id_field,
    email_field,
    password_field,
    country_choice,
    signup_button,
    previous_country,
    next_country
  };
  void on_answer(int field, const std::string& text) override;
  void sign_up();
};

}  // namespace online

#pragma once
// The change of account data: a new user id, password, e-mail or country, edited on
// copies and made the profile's own once the server has taken them. The update asks for
// the current password, which proves the change.
#include "online/account_screen.hpp"
#include "game/server_api.hpp"

namespace online {

class AccountChangeScreen : public AccountScreen {
 public:
  void create() override;
  void step() override;
  void async_http(const engine::HttpEvent& event) override;
  void draw(engine::Graphics& g) override;

  bool updating() const { return exchange_.waiting(); }

 private:
  enum Control {
    user_id_field,
    password_field,
    email_field,
    country_choice,
    update_button,
    previous_country,
    next_country,
    current_password_answer  // no control: the dialog that asks for it before the update
  };
  void on_answer(int field, const std::string& text) override;
  void update();
  void changed(const Json& reply);

  AccountChange change_;
};

}  // namespace online

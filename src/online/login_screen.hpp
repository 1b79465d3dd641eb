#pragma once
// The login screen: the user id and the password, the login (sent by itself when a
// registration has just succeeded), the way to the registration and the forgotten
// password's recovery mail.
#include "online/account_screen.hpp"

namespace online {

class LoginScreen : public AccountScreen {
 public:
  void create() override;
  void step() override;
  void async_http(const engine::HttpEvent& event) override;
  void draw(engine::Graphics& g) override;

  bool logging_in() const { return exchange_.waiting(); }
  bool recovering() const { return recovery_.waiting(); }

 private:
  enum Field { user_id_field, password_field, login_button, register_button, forgot_button, recovery_address };
  void on_answer(int field, const std::string& text) override;
  void log_in();

  ServerExchange recovery_;
};

}  // namespace online

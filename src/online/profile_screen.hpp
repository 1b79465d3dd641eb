#pragma once
// The profile screen of a logged-in player: the level, credits, total score and grade
// counts as the server tells them when the screen opens; the social page, the change of
// account data and the logout.
#include "online/account_screen.hpp"

namespace online {

class ProfileScreen : public AccountScreen {
 public:
  void create() override;
  void step() override;
  void async_http(const engine::HttpEvent& event) override;
  void draw(engine::Graphics& g) override;

 private:
  enum Control { social_button, account_button, logout_button };
  enum Question { logout_question };
  void on_yes(int question) override;
};

}  // namespace online

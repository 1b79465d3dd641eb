#pragma once
// The first screen `game_ini`: the permission check, then the start-up that gives every
// global its start value, reads settings.dat, makes the folder tree and hands over to the
// library loader.
#include "game/game_object.hpp"

namespace shell {

class PermissionCheck : public game::GameObject {
 public:
  void create() override;
  void draw_overlay(engine::Graphics& g) override;

 private:
  void go_on();
  void ask_again();
  bool asking_ = false;
  engine::Timer ask_again_timer_{*this, [this] { ask_again(); }};
};

class StartUp : public game::GameObject {
 public:
  void create() override;
  void async_dialog(const engine::DialogEvent& event) override;

 private:
  int question_id_ = 0;  // the question about a storage folder the game cannot write to
  std::string problem_;
};

}  // namespace shell

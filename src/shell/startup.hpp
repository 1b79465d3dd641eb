#pragma once
// The first screen `game_ini`: the permission check, then the start-up that gives every
// global its start value, reads settings.dat, makes the folder tree and hands over to the
// library loader.
#include "shell/game_object.hpp"

namespace shell {

class hb_check_permissions : public GameObject {
 public:
  void create() override;
  void on_timer(int index) override;
  void draw_overlay(engine::Graphics& g) override;

 private:
  void go_on();
  bool asking_ = false;
};

class hb_game_ini : public GameObject {
 public:
  void create() override;
};

// Makes the folders of the storage layout that are missing, in order, then marks the
// game's folder for the media gallery to skip.
void create_dir(Game& game);

}  // namespace shell

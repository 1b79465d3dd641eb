// Writes a picture of every account screen, with the keyboard's focus moved on each, and of
// the ranking that could not be loaded (keyboard and touch screen), into a folder:
//   online_screenshots OUTPUT_FOLDER
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

#include "online/online_client.hpp"
#include "support/free_port.hpp"
#include "support/game_fixture.hpp"

namespace {

struct Shots : testing_support::GameFixture {
  online::OnlineClient client{game};
  std::string folder;

  explicit Shots(std::string into) : folder(std::move(into)) { game.online = &client; }
  // Opens the screen and takes it once its frame has come in.
  void open(const std::string& screen) {
    engine.start(screen);
    frames(40);
    shot(screen);
  }
  void shot(const std::string& name) {
    engine.capture_next_frame(folder + "/" + name + ".png");
    frames(1);
    std::cout << folder << "/" << name << ".png\n";
  }
  void key(engine::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) {
      host.tap_key(key);
      frames(1);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: online_screenshots OUTPUT_FOLDER\n";
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  {
    Shots s(argv[1]);
    s.open("login");
    s.key(engine::keys::down, 2);
    s.frames(10);
    s.shot("login_focus_on_login_button");
    s.key(engine::keys::tab);
    s.frames(10);
    s.shot("login_focus_after_tab");
  }
  {
    Shots s(argv[1]);
    s.open("register");
    s.key(engine::keys::tab, 5);
    s.key(engine::keys::right, 3);  // the country steps while it has the focus
    s.frames(10);
    s.shot("register_country");
  }
  {
    Shots s(argv[1]);
    game::Profile& p = s.game.profile;
    p.user_id = "player1";
    p.name = "Ana";
    p.logged_in = true;
    p.session = "session";
    p.progress.level = 12;
    p.progress.credits = 345;
    p.progress.total_score = 12345678;
    p.progress.grades.all_perfect = 3;
    p.progress.grades.full_combo = 14;
    p.progress.grades.a = 27;
    p.progress.grades.f = 2;
    s.open("profile");
    s.key(engine::keys::left);
    s.frames(10);
    s.shot("profile_focus_moved");
    s.open("change_info");
    s.key(engine::keys::down, 3);
    s.frames(10);
    s.shot("change_info_focus_moved");
  }
  for (const bool touch : {false, true}) {
    Shots s(argv[1]);
    s.host.set_touch_screen(touch);
    s.game.paths.server = "http://127.0.0.1:" + std::to_string(testing_support::free_loopback_port());
    s.engine.start("ranking");
    s.frames(120);
    s.shot(touch ? "ranking_not_loaded_touch" : "ranking_not_loaded");
  }
  return 0;
}

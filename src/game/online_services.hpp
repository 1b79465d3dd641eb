#pragma once
// What play and the menus ask of the game server's client, which stands above them
// (src/online implements it; main() and the tests hand it to Game). Without one, play
// goes straight to its results and the menus show no news.
namespace engine {
class Screen;
}

namespace game {

class OnlineServices {
 public:
  virtual ~OnlineServices() = default;

  // Made on the play screen when a logged-in player's own play has ended: submits its
  // replay, keeps the server's answer in the play's records (and the profile it credited),
  // and opens the results.
  virtual void submit_play(engine::Screen& play_screen) = 0;
  // Asks for the server's news on this screen and shows it, once per run.
  virtual void check_news(engine::Screen& screen) = 0;
};

}  // namespace game

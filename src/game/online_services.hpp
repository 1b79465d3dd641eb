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

  // Keeps the profile's progress in settings.dat and sends it to the server.
  virtual void save_profile() = 0;
  // Made on the play screen when a song has ended, for a logged-in player's own play:
  // compares the play's score, or the song's better local best, with the world record,
  // submits the better one, and opens the results.
  virtual void submit_record(engine::Screen& play_screen) = 0;
  // Asks for the server's news on this screen and shows it, once per run.
  virtual void check_news(engine::Screen& screen) = 0;
};

}  // namespace game

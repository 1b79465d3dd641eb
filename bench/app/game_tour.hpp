#pragma once
// The whole game in this process, as `pellomira --autoplay` runs it (the real screens, the
// desktop device, real music and files), on the headless host with its own clock or in a
// window, driven by a player who goes from the title through the main menu and the song
// selection into a play, waits out the results and goes back to the main menu, again and
// again: each play takes the next song on the wheel, single and double in turn.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/screens.hpp"
#include "engine/core/zip.hpp"
#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/input_script.hpp"
#include "engine/sdl/sdl_host.hpp"
#include "game/game.hpp"
#include "game/screen_names.hpp"
#include "online/online_client.hpp"
#include "select/song_wheel.hpp"
#include "shell/desktop_device.hpp"

namespace bench {

// The resident memory of this process in megabytes.
inline double resident_megabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

class GameTour {
 public:
  // A fresh storage under `folder` with the seven original tunes installed; `window`: a
  // real window (SDL picks its renderer) instead of the headless host.
  GameTour(const std::filesystem::path& folder, bool window) {
    std::filesystem::remove_all(folder);
    const std::filesystem::path channel = folder / "storage" / "Pellomira" / "channels" / "OriginalTunes";
    std::filesystem::create_directories(channel);
    std::filesystem::create_directories(folder / "private");
    for (int k = 1; k <= 7; ++k) {
      const std::string pack = std::string(PELLOMIRA_BUILT_CONTENT) + "/game_data/PM00" + std::to_string(k) + ".zip";
      if (!engine::extract_zip(pack, channel.string()).ok)
        throw std::runtime_error("cannot unpack " + pack + " (build the target pellomira_content)");
    }
    std::ofstream(folder / "private" / "settings.dat") << "[settings]\nfirst_time=1\n";
    if (window) {
      host_ = std::make_unique<engine::SdlHost>();
    } else {
      host_ = std::make_unique<engine::HeadlessHost>();
    }
    engine_ = std::make_unique<engine::Engine>(*host_, PELLOMIRA_ASSETS_DIR);
    device_ = std::make_unique<shell::DesktopDevice>(*engine_, (folder / "storage").string(),
                                                     shell::make_credential_store((folder / "private").string()));
    game_ = std::make_unique<game::Game>(*engine_, *device_);
    game_->paths.private_dir = (folder / "private").string();
    game_->paths.server = "http://127.0.0.1:9";  // nothing listens there
    game_->play.run.autoplay = true;
    online_ = std::make_unique<online::OnlineClient>(*game_);
    game_->online = online_.get();
    engine_->set_context(game_.get());
    app::register_screens(*engine_);
    engine_->start(game::screens::startup);
  }
  ~GameTour() {
    engine_->shutdown();
    online_.reset();
    game_.reset();
    device_.reset();
    engine_.reset();
    host_.reset();
  }

  engine::Engine& engine() { return *engine_; }
  game::Game& game() { return *game_; }
  const std::string& screen() const { return screen_; }
  long frames_on_screen() const { return frames_on_screen_; }
  int plays() const { return plays_; }
  // True on the one frame on which the main menu has been shown for a second after a play.
  bool back_on_the_menu() const { return back_on_the_menu_; }
  // The screen shown with what it shows: "play single" and "play double" for the play.
  std::string screen_shown() const {
    if (screen_ != game::screens::play) return screen_;
    return game_->play.layout.panels == 10 ? "play double" : "play single";
  }

  // Every n-th frame drawn, as a window draws them (the headless host otherwise draws only
  // the frames it captures).
  void draw_every(int n) { draw_every_ = n; }

  // The player's keys for the screen shown, then one frame.
  void run_frame() {
    const std::string now = engine_->has_screen_shown() ? engine_->screen().name() : "";
    if (now != screen_) {
      screen_ = now;
      frames_on_screen_ = 0;
    }
    back_on_the_menu_ = false;
    press_for_the_screen();
    if (draw_every_ > 0) engine_->set_draw_every_frame(engine_->frame_number() % draw_every_ == 0);
    engine_->run_frame();
    ++frames_on_screen_;
  }

 private:
  void press(const std::string& key) {
    const long frame = static_cast<long>(engine_->frame_number());
    const std::string script = std::to_string(frame) + " key down " + key + "\n" + std::to_string(frame + 2) +
                               " key up " + key + "\n";
    std::string error;
    if (auto parsed = engine::InputScript::parse(script, error)) engine_->set_input_script(std::move(*parsed));
  }

  void press_for_the_screen() {
    namespace screens = game::screens;
    const long f = frames_on_screen_;
    if (screen_ == screens::title) {
      if (f == 90) press("Return");
    } else if (screen_ == screens::main_menu) {
      if (played_ && f == 60) {
        played_ = false;
        ++plays_;
        back_on_the_menu_ = true;
      }
      if (f == 90) press("Return");  // Play
    } else if (screen_ == screens::song_selection) {
      if (played_) {
        // Back from the results: to the channels, then to the main menu.
        if (f % 45 == 44) press("Escape");
      } else if (f >= 60 && f % 30 == 0) {
        // Half a second a step: open the channel shown, go on to the next song, choose
        // single or double play, then the start (pressed twice) in the level choice.
        const auto* wheel = engine_->screen().find<selection::SongWheel>();
        if (!wheel) {
          press("S");
          moved_on_ = false;
        } else if (wheel->stage() == selection::SongWheel::Stage::browsing) {
          press(!moved_on_ ? "C" : plays_ % 2 == 0 ? "S" : "G");
          moved_on_ = true;
        } else if (wheel->in_level_choice()) {
          press("S");
        }
      }
    } else if (screen_ == screens::play) {
      played_ = true;
      moved_on_ = false;
    }
  }

  std::unique_ptr<engine::Host> host_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<shell::DesktopDevice> device_;
  std::unique_ptr<game::Game> game_;
  std::unique_ptr<online::OnlineClient> online_;
  std::string screen_;
  long frames_on_screen_ = 0;
  bool played_ = false, back_on_the_menu_ = false, moved_on_ = false;
  int plays_ = 0;
  int draw_every_ = 0;
};

}  // namespace bench

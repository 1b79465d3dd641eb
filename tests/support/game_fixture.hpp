#pragma once
// A whole game on the headless host for tests: a temporary storage root and private save
// area, a recording device, and every screen registered.
#include <filesystem>
#include <random>
#include <string>

#include "app/screens.hpp"
#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"
#include "game/game.hpp"
#include "support/recording_device.hpp"

namespace testing_support {

inline std::filesystem::path make_temp_folder(const std::string& stem) {
  std::random_device random;
  auto path = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(random()));
  std::filesystem::create_directories(path);
  return path;
}

// `DeviceType` is the recording device or one that does some of the work for real.
template <class DeviceType = RecordingDevice>
struct BasicGameFixture {
  std::filesystem::path root = make_temp_folder("pellomira-test");
  engine::HeadlessHost host;
  engine::Engine engine{host, PELLOMIRA_ASSETS_DIR};
  DeviceType device{(root / "sd").string()};
  game::Game game{engine, device};

  BasicGameFixture() {
    std::filesystem::create_directories(root / "sd");
    std::filesystem::create_directories(root / "private");
    game.paths.private_dir = (root / "private").string();
    engine.set_context(&game);
    app::register_screens(engine);
  }
  ~BasicGameFixture() {
    engine.shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  BasicGameFixture(const BasicGameFixture&) = delete;
  BasicGameFixture& operator=(const BasicGameFixture&) = delete;

  std::string settings_path() const { return game.paths.settings_file(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.run_frame();
  }
};

using GameFixture = BasicGameFixture<>;

}  // namespace testing_support

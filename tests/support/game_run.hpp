#pragma once
// Runs the real game program as a player would start it, on a storage and settings folder
// of the test's own, and reads back what it logged: scripted runs from the title to the
// results and back.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/files.hpp"
#include "engine/core/zip.hpp"

namespace testing_support {

struct GameRunResult {
  int exit_status = -1;
  std::string log;  // the game's --log file

  // The screens shown, in order, from the `screen: NAME` lines.
  std::vector<std::string> screens() const {
    std::vector<std::string> names;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("screen: ", 0) == 0) names.push_back(line.substr(8));
    }
    return names;
  }
};

class GameRun {
 public:
  GameRun() {
    std::random_device random;
    root = std::filesystem::temp_directory_path() / ("pellomira-run-" + std::to_string(random()));
    std::filesystem::create_directories(root / "config" / "pellomira");
    std::filesystem::create_directories(root / "storage");
  }
  ~GameRun() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  std::filesystem::path storage() const { return root / "storage"; }
  std::filesystem::path settings_file() const { return root / "config" / "pellomira" / "settings.dat"; }
  std::string tunes_folder() const { return (storage() / "Pellomira" / "channels" / "OriginalTunes").string(); }

  // Unpacks this build's seven tune packs where a first start would have put them, so the
  // run needs no game server for them.
  bool install_original_tunes(const std::string& built_content) const {
    std::filesystem::create_directories(tunes_folder());
    for (int k = 1; k <= 7; ++k) {
      const std::string archive = built_content + "/game_data/PM00" + std::to_string(k) + ".zip";
      if (!engine::extract_zip(archive, tunes_folder()).ok) return false;
    }
    return true;
  }
  void write_settings(const std::string& text) const { std::ofstream(settings_file()) << text; }

  // Runs `program --headless --fast` with the storage, settings and log of this run, the
  // input script and the extra arguments; returns when the program has ended.
  GameRunResult run(const std::string& program, const std::string& script, std::vector<std::string> args) const {
    const std::string input = (root / "input.txt").string(), log = (root / "game.log").string();
    std::ofstream(input) << script;
    std::filesystem::remove(log);
    std::vector<std::string> all = {program, "--headless", "--fast", "--storage", storage().string(),
                                    "--input", input, "--log", log};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string config = "XDG_CONFIG_HOME=" + (root / "config").string();
    GameRunResult result;
    const pid_t child = ::fork();
    if (child == 0) {
      ::putenv(const_cast<char*>(config.c_str()));
      ::setenv("SDL_VIDEODRIVER", "dummy", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      // The game's own log file is what the test reads; its stderr would only repeat it.
      std::freopen("/dev/null", "w", stderr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.log = engine::read_file(log).value_or("");
    return result;
  }

  std::filesystem::path root;
};

}  // namespace testing_support

#pragma once
// Runs the real game program as a player would start it, on a storage and settings folder
// of the test's own, and reads back what it logged: scripted runs from the title to the
// results and back.
#include <signal.h>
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
  int exit_status = -1;  // -1 when a signal ended the program
  std::string log;       // the game's --log file
  std::string errors;    // what it wrote to stderr (usage errors come before the log opens)

  // The frames of a run with --frame-stats (all but the first are measured).
  long frames() const {
    const size_t at = log.find("frames: ");
    return at == std::string::npos ? -1 : std::stol(log.substr(at + 8)) + 1;
  }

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

  // Runs `program --headless` (with --fast unless `fast` is off) with the storage, settings and log of this run, the
  // input script and the extra arguments; returns when the program has ended.
  GameRunResult run(const std::string& program, const std::string& script, std::vector<std::string> args) const {
    return finish(start(program, script, std::move(args)));
  }

  // The same run started without waiting for it: finish() waits.
  pid_t start(const std::string& program, const std::string& script, std::vector<std::string> args) const {
    const std::string input = (root / "input.txt").string();
    std::ofstream(input) << script;
    std::filesystem::remove(log_path());
    std::vector<std::string> all = {program,   "--headless", "--storage", storage().string(),
                                    "--input", input,        "--log",     log_path()};
    if (fast) all.insert(all.begin() + 2, "--fast");
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string config = "XDG_CONFIG_HOME=" + (root / "config").string();
    const std::string errors = (root / "stderr.txt").string();
    const pid_t child = ::fork();
    if (child == 0) {
      ::putenv(const_cast<char*>(config.c_str()));
      ::setenv("SDL_VIDEODRIVER", "dummy", 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::signal(SIGINT, SIG_DFL);  // as a terminal starts it, whoever started the tests
      std::freopen(errors.c_str(), "w", stderr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    return child;
  }

  GameRunResult finish(pid_t child) const {
    GameRunResult result;
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.log = engine::read_file(log_path()).value_or("");
    result.errors = engine::read_file((root / "stderr.txt").string()).value_or("");
    return result;
  }

  std::string log_path() const { return (root / "game.log").string(); }

  std::filesystem::path root;
  // Frames as fast as the machine runs them; off for runs that wait on a real server, so
  // that the script's frames are real time.
  bool fast = true;
};

}  // namespace testing_support

// Plays one chart as `pellomira --play` does, on the real window (--sdl) or the headless
// host, with the desktop device (real music), and reports the spread of the measured frame
// times of the play screen. With --shots it also writes PNG pictures of the frames.
//
//   play_run FILE [--style single|double] [--chart K] [--autoplay] [--sdl]
//            [--shots DIR] [--shot-every N] [--frames N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/screens.hpp"
#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/sdl/sdl_host.hpp"
#include "game/game.hpp"
#include "play/play_command.hpp"
#include "shell/desktop_device.hpp"

// Takes its own flags out of the arguments, leaves the rest to the play options, then builds host,
// engine, device and game in that order, each resting on the ones before it. The play command is
// started once the screens are registered, and the loop then runs one frame at a time until the
// engine quits or the frame limit is reached. Bad usage or a failed start ends with 2, otherwise
// the engine's exit status is returned.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool sdl = false;
  std::string shots;
  long every = 30, limit = -1;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--sdl") {
      sdl = true;
    } else if (args[i] == "--shots" && i + 1 < args.size()) {
      shots = args[++i];
    } else if (args[i] == "--shot-every" && i + 1 < args.size()) {
      // At least 1, since the frame number is taken modulo this value; text that is no number
      // counts as 0 and so becomes 1.
      every = std::max(1L, std::atol(args[++i].c_str()));
    } else if (args[i] == "--frames" && i + 1 < args.size()) {
      limit = std::atol(args[++i].c_str());
    } else {
      rest.push_back(args[i]);
    }
  }
  // The option reader takes what it knows out of the list, so anything still there afterwards
  // leads to the usage message.
  if (!rest.empty()) rest.insert(rest.begin(), "--play");
  std::string error;
  const auto command = play::take_play_options(rest, error);
  if (!command || !rest.empty()) {
    std::fprintf(stderr, "usage: play_run FILE [--style S] [--chart K] [--autoplay] [--sdl] [--shots DIR]\n%s\n",
                 error.c_str());
    return 2;
  }
  const auto folder = std::filesystem::temp_directory_path() / "pellomira-play-run";
  std::filesystem::create_directories(folder / "private");
  std::unique_ptr<engine::Host> host;
  if (sdl) {
    host = std::make_unique<engine::SdlHost>();
  } else {
    host = std::make_unique<engine::HeadlessHost>();
  }
  engine::Engine engine(*host, PELLOMIRA_ASSETS_DIR);
  shell::DesktopDevice device(engine, (folder / "storage").string(),
                              shell::make_credential_store((folder / "private").string()));
  game::Game game(engine, device);
  game.paths.private_dir = (folder / "private").string();
  engine.set_context(&game);
  app::register_screens(engine);
  if (const engine::Checked<> started = play::start_play_command(game, *command); !started) {
    std::fprintf(stderr, "play_run: %s\n", started.reason().c_str());
    return 2;
  }
  if (!shots.empty()) std::filesystem::create_directories(shots);
  std::vector<double> lengths;
  while (!engine.quitting() && (limit < 0 || engine.frame_number() < limit)) {
    // The number of the frame about to run, as the capture must be asked for before it: with 29
    // frames done and a step of 30, the picture is frame_000030.png.
    const long frame = static_cast<long>(engine.frame_number()) + 1;
    if (!shots.empty() && frame % every == 0) {
      char name[64];
      std::snprintf(name, sizeof name, "/frame_%06ld.png", frame);
      engine.capture_next_frame(shots + name);
    }
    // Asked before the frame runs, because the frame may change the screen: the one that leaves
    // play is still measured.
    const bool playing = engine.has_screen_shown() && engine.screen().name() == "play";
    engine.run_frame();
    if (playing) lengths.push_back(engine.frame_seconds() * 1000);
  }
  if (!lengths.empty()) {
    // Found before the sort, which loses the order of the frames.
    const auto slowest = std::max_element(lengths.begin(), lengths.end()) - lengths.begin();
    std::printf("slowest: frame %ld of the play screen\n", static_cast<long>(slowest) + 1);
    std::sort(lengths.begin(), lengths.end());
    const auto at = [&](double q) {
      // Rounds down to a measured value: of 200 frames, 0.99 gives index 197. The list must not be
      // empty, or size() - 1 would wrap around.
      return lengths[static_cast<std::size_t>(q * static_cast<double>(lengths.size() - 1))];
    };
    std::printf("play: perfect %d great %d good %d bad %d miss %d score %.0f\n", game.play.counters.perfect,
                game.play.counters.great, game.play.counters.good, game.play.counters.bad, game.play.counters.miss,
                game.play.counters.score);
    std::printf(
        "play screen frames: %zu, frame time min %.3f ms, median %.3f ms, p1 %.3f ms, p99 %.3f ms, max %.3f ms\n",
        lengths.size(), at(0), at(0.5), at(0.01), at(0.99), at(1));
  }
  return engine.exit_status();
}

// The game. Opens a window (or, with --headless, runs without one) and starts on the
// first screen.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens.hpp"
#include "app/web_frames.hpp"
#include "engine/assets.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/sdl/sdl_host.hpp"
#include "game/game.hpp"
#include "game/screen_names.hpp"
#include "game/settings_file.hpp"
#include "online/online_client.hpp"
#include "play/play_command.hpp"
#include "shell/desktop_device.hpp"

namespace {

// --help prints this raw string as it stands, so its spaces and line breaks are the layout the
// player sees. Nothing ties it to parse: an option added or renamed there needs its line here by
// hand.
const char* usage = R"(usage: pellomira [options]

  --storage DIR        where the Pellomira folder lives (default: your home folder)
  --server URL         the game server (default http://127.0.0.1:8710)
  --social URL         the page the social button opens
  --ca-file FILE       the authority (PEM) that signed an https:// server's certificate,
                       when it is not one the system trusts
  --allow-plain-http   UNSAFE: send the password to a server on another machine over
                       plain http://, where anyone on the network can read it (a LAN
                       party's own server); without it such a server needs https://
  --log FILE           also write the debug log to FILE
  --headless           run without a window (sound on SDL's dummy device)
  --frames N           stop after N frames (N at least 1)
  --screenshot FILE    write the last frame (or the frame of --screenshot-frame) as a PNG
  --screenshot-frame K the frame to write with --screenshot, counted from 1
  --fast               headless frames as fast as possible instead of in real time
  --frame-stats        log the spread of the measured work per frame at the end
                       (in a window also that of the frame times)
  --input FILE         drive the game with timed input from FILE, one event a line,
                       the frame number first (frame 0 is the first), '#' a comment:
                         F key down NAME | F key up NAME   (Return, Escape, Left, Z, F5...)
                         F button down N | F button up N   (a mat's or controller's button)
                         F touch down X Y [FINGER] | F touch move X Y [FINGER]
                         F touch up [FINGER]               (960 x 540 units; finger 1)
                         F text WORDS...                   answers the next text dialog
                         F answer yes|no                   answers the next question
                       a key, button or touch line may end in @MS: MS milliseconds
                       (decimals allowed) into its frame, as in "F key down S @4.25";
                       without it, the event comes as the frame reads its input
  --autoplay           a bot plays every song started in this run (every note Perfect
                       where it can); its plays keep no best, submit no record and
                       credit no profile
  --play FILE.ssc      play one chart of FILE without the song selection: the loading
                       screen, play and the results, then the game ends
    --style single|double  the steps type (default single)
    --chart K              the chart of that type, counted from 0 in file order; the
                           charts of a file and their numbers: pellomira-chart info FILE.ssc
  --replay FILE        play a replay back (every play keeps one under the storage's
                       Pellomira/replays folder): its song, chart and options, with the
                       same judgements; nothing is stored, submitted or credited
  --help               this text

Playing:
  Panels      Z Q S E C (down-left, up-left, centre, up-right, down-right);
              V R G Y N for the second pad in double play; a dance mat or a
              controller plays them too, its buttons 0 to 9 the ten panels; all of
              them can be changed in Settings, Keys & mat
  Menus       the arrow keys move, Enter enters, Escape is Back; the mouse is a finger
  Quitting    Escape on the title screen asks "Quit Pellomira?"; Enter or Y quits.
              Escape twice leaves a song. Closing the window, Ctrl+C or SIGTERM end
              the game at once, keeping what was saved.
  F11         full screen

Environment:
  PELLOMIRA_STORAGE    the folder --storage names
  PELLOMIRA_SERVER     the address --server names
  PELLOMIRA_SOCIAL     the page --social names
  PELLOMIRA_ALLOW_PLAIN_HTTP=1   the same as --allow-plain-http (UNSAFE)
  PELLOMIRA_ASSETS     the folder of the game's own pictures and sounds, when it is not
                       where the game was installed or built
  XDG_CONFIG_HOME      settings.dat and the kept login live in $XDG_CONFIG_HOME/pellomira
                       (default ~/.config/pellomira)
  SDL_AUDIODRIVER, SDL_VIDEODRIVER   SDL's choice of sound and window system
)";

// What the run was asked to do, filled by parse. An empty string means the option was not given,
// and so does -1 in the two frame numbers, since a given number is at least 1.
struct Options {
  std::string storage, server, social, certificate_authority, log_file, screenshot, input;
  bool headless = false, fast = false, frame_stats = false, autoplay = false, plain_http_allowed = false;
  long frames = -1, screenshot_frame = -1;
  std::optional<play::PlayCommand> play;
};

// A variable that is set but empty counts as unset, so the fallback applies to it too.
std::string env_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// A bad value on the command line or in the environment: the message names where it came
// from; the program ends with status 2.
struct UsageError {
  std::string message;
};

// from_chars stops at the first character that is no digit, so the end pointer must have reached
// the end of the text: "12" passes, "12x" and "1.5" do not. Empty text and a number too large for
// a long set the error code, and 0 or a negative number fails the last test.
long whole_number_at_least_one(const std::string& option, const std::string& text) {
  long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1)
    throw UsageError{option + " needs a whole number of at least 1, not \"" + text + "\""};
  return number;
}

std::string web_address(const std::string& option, const std::string& text) {
  const size_t scheme = text.find("://");
  const std::string name = scheme == std::string::npos ? "" : text.substr(0, scheme);
  if ((name != "http" && name != "https") || text.size() == scheme + 3)
    throw UsageError{option + " needs a web address such as http://127.0.0.1:8710, not \"" + text + "\""};
  return text;
}

// A file the program writes: its folder must be there.
std::string file_to_write(const std::string& option, const std::string& text) {
  // A bare name such as "shot.png" has an empty parent and goes to the current folder, so there is
  // nothing to check; "out/shot.png" needs "out" to exist. Only the folder is tested here, not
  // whether the file can be written.
  const std::string folder = std::filesystem::path(text).parent_path().string();
  if (!folder.empty() && !engine::directory_exists(folder))
    throw UsageError{option + " " + text + ": the folder " + folder + " does not exist"};
  return text;
}

// Builds the options in layers: the play options first, then the environment and the defaults,
// then the command line, which overrides what came before. Checks that involve two options come
// last, so that their order on the command line does not matter. A bad value leaves by throwing
// UsageError.
Options parse(std::vector<std::string> args) {
  Options o;
  std::string play_error;
  // The loop below does not know --play, --style, --chart or --replay and would refuse them as
  // unknown, so this call has to take them out of args first. That is why parse holds its own copy
  // of the arguments.
  o.play = play::take_play_options(args, play_error);
  if (!play_error.empty()) throw UsageError{play_error};
  o.storage = env_or("PELLOMIRA_STORAGE", env_or("HOME", "."));
  // The environment's address is checked as it is read, so a malformed one ends the run even when
  // --server would have replaced it.
  o.server = web_address("PELLOMIRA_SERVER", env_or("PELLOMIRA_SERVER", "http://127.0.0.1:8710"));
  o.social = env_or("PELLOMIRA_SOCIAL", "");
  o.certificate_authority = env_or("PELLOMIRA_CA_FILE", "");
  // Only the exact text "1" switches this on; "yes" or "true" leaves it off.
  o.plain_http_allowed = env_or("PELLOMIRA_ALLOW_PLAIN_HTTP", "") == "1";
  // Called for its check alone; the social page may stay empty, which main later turns into a page
  // on the game server.
  if (!o.social.empty()) web_address("PELLOMIRA_SOCIAL", o.social);
  for (size_t i = 0; i < args.size(); ++i) {
    // A copy of the option's name, so that messages still name the option after value() has moved
    // i on to its argument.
    const std::string a = args[i];
    // The next argument; one that is itself an option means the value was left out.
    auto value = [&]() -> std::string {
      // Only a leading "--" marks an option, so "-5" passes as a value here and is left to the
      // option's own check: --frames then refuses it as less than 1.
      if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0)
        throw UsageError{a + " needs a value"};
      // Moving i here consumes the value, so the loop does not read it again as an option. Call
      // value() once per option.
      return args[++i];
    };
    if (a == "--help") {
      std::cout << usage;
      // Leaves from inside parse, before main has opened a window, a log or the settings folder.
      std::exit(0);
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--frame-stats") {
      o.frame_stats = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--storage") {
      o.storage = value();
    } else if (a == "--server") {
      o.server = web_address(a, value());
    } else if (a == "--social") {
      o.social = web_address(a, value());
    } else if (a == "--log") {
      o.log_file = file_to_write(a, value());
    } else if (a == "--screenshot") {
      o.screenshot = file_to_write(a, value());
    } else if (a == "--input") {
      o.input = value();
    } else if (a == "--frames") {
      o.frames = whole_number_at_least_one(a, value());
    } else if (a == "--screenshot-frame") {
      o.screenshot_frame = whole_number_at_least_one(a, value());
    } else if (a == "--ca-file") {
      o.certificate_authority = value();
    } else if (a == "--allow-plain-http") {
      o.plain_http_allowed = true;
    } else {
      throw UsageError{"unknown option " + a};
    }
  }
  // The unset -1 fails the test above 0, so this concerns only a frame number that was really
  // given.
  if (o.screenshot_frame > 0 && o.screenshot.empty())
    throw UsageError{"--screenshot-frame goes with --screenshot FILE"};
  // With --frames 100, frame 120 would never run and no picture would be written, so it is refused
  // at the start. Without --frames there is no last frame to compare with.
  if (o.screenshot_frame > 0 && o.frames > 0 && o.screenshot_frame > o.frames)
    throw UsageError{"--screenshot-frame " + std::to_string(o.screenshot_frame) +
                     " comes after the last frame (--frames " + std::to_string(o.frames) + ")"};
  return o;
}

// The folder for settings and the kept login. It falls back from XDG_CONFIG_HOME to .config under
// HOME, and to ./.config when neither is set; --storage has no influence on it.
std::string private_dir() {
  std::string config = env_or("XDG_CONFIG_HOME", env_or("HOME", ".") + "/.config");
  return config + "/pellomira";
}

}  // namespace

// Sets the game up from the outside in: options, input script, host, engine, device, game, online
// client, screens. Then it runs frames until one reports the end. The exit status is 2 for a bad
// option or a file named by one, 1 when the window, the assets or the settings folder fail, and
// otherwise the engine's own. The objects are locals that refer to those declared before them, so
// the order of declaration is also what makes them go away in the right order.
int main(int argc, char** argv) {
  std::optional<Options> options;
  try {
    options = parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << "pellomira: " << error.message << "\n(pellomira --help lists the options)\n";
    return 2;
  }
  // Set before the first log_line, so that the file also gets the messages of the start.
  if (!options->log_file.empty()) engine::set_log_file(options->log_file);
  std::optional<engine::InputScript> script;
  // The script is read before a host exists, so a mistake in it ends the run without a window
  // appearing.
  if (!options->input.empty()) {
    std::string error;
    script = engine::InputScript::load(options->input, error);
    if (!script) {
      std::cerr << "pellomira: --input " << error << "\n";
      return 2;
    }
  }
  // --autoplay is read by parse's loop, after the play options were already taken, so the play
  // command gets it only here.
  if (options->play) options->play->autoplay = options->autoplay;

  // Declared before the engine, which is built on *host, so that it is destroyed after it.
  std::unique_ptr<engine::Host> host;
  try {
    if (options->headless) {
      auto h = std::make_unique<engine::HeadlessHost>();
      // --fast matters only to the headless host; in a window it changes nothing.
      h->set_real_time(!options->fast);
      host = std::move(h);
    } else {
      host = std::make_unique<engine::SdlHost>();
    }
  } catch (const std::exception& e) {
    std::cerr << "pellomira: " << e.what() << "\n";
    return 1;
  }

  engine::Engine engine(*host, engine::assets_folder());
  engine::log_line("assets: " + engine.assets().root());
  if (!engine.assets().problems().empty()) {
    for (const auto& problem : engine.assets().problems()) std::cerr << "pellomira: " << problem << "\n";
    std::cerr << "pellomira: the game's own files are incomplete; reinstall or rebuild it\n";
    return 1;
  }
  // The cast gives null for the headless host, which has no window to put an icon on.
  if (auto* sdl = dynamic_cast<engine::SdlHost*>(host.get())) {
    if (engine.assets().has_picture("game_icon"))
      sdl->set_icon(engine.assets().path(engine.assets().pictures().at("game_icon").file));
  }

  std::string config = private_dir();
  if (!engine::make_directories(config)) {
    std::cerr << "pellomira: cannot make the settings folder " << config << "\n";
    return 1;
  }
  shell::DesktopDevice device(engine, options->storage, shell::make_credential_store(config));
  game::Game game(engine, device);
  game.paths.private_dir = config;
  game.paths.server = options->server;
  while (game.paths.server.ends_with('/')) game.paths.server.pop_back();  // the paths start with "/"
  game.paths.plain_http_allowed = options->plain_http_allowed;
  if (options->plain_http_allowed && game.paths.server.starts_with("http://") &&
      !engine::is_loopback_address(game.paths.server))
    engine::log_line("online: the password goes to " + game.paths.server +
                     " over plain http://, readable on the network (--allow-plain-http)");
  // The social page lives on the game server unless it is named.
  game.paths.social_page = options->social.empty() ? options->server + "/pm/social" : options->social;
  // Checked here rather than in parse, so that one test covers both --ca-file and
  // PELLOMIRA_CA_FILE.
  if (!options->certificate_authority.empty()) {
    if (!engine::file_exists(options->certificate_authority)) {
      std::cerr << "pellomira: the certificate authority file " << options->certificate_authority
                << " does not exist\n";
      return 2;
    }
    engine.http().set_certificate_authority(options->certificate_authority);
  }
  online::OnlineClient online_client(game);
  // The game keeps a plain pointer to this local and does not own it.
  game.online = &online_client;
  game.play.run.autoplay = options->autoplay;
  // The context and the screens have to be in place before the first screen is started below.
  engine.set_context(&game);
  if (script) engine.set_input_script(std::move(*script));
  app::register_screens(engine);
  // The window comes back as the player left it: full screen or not (F11).
  auto* window = dynamic_cast<engine::SdlHost*>(host.get());
  // Without a window the saved setting is not even read, since the test for one comes first.
  if (window && game::read_fullscreen(game.paths.settings_file())) window->set_fullscreen(true);
  // A --play or --replay run goes straight to its chart; otherwise the game begins at the startup
  // screen. When the chart cannot be started the engine is shut down before leaving with status 2.
  if (options->play) {
    if (const engine::Checked<> started = play::start_play_command(game, *options->play); !started) {
      std::cerr << "pellomira: " << started.reason() << "\n";
      engine.shutdown();
      return 2;
    }
  } else {
    engine.start(game::screens::startup);
  }

  // Headless frames have the length the host gives them; their measured figure is the work.
  std::vector<double> frame_lengths, frame_work;
  // Remembers that a capture was asked for, so that finish does not overwrite the picture with a
  // later screen.
  bool captured = false;
  // One frame of the game; false once it is the last.
  const auto frame = [&]() -> bool {
    if (engine.quitting()) return false;
    // frame_number() counts the frames already run, so the one about to run is one more, which
    // matches the options' counting from 1.
    long next = long(engine.frame_number()) + 1;
    // With --frames 1 the first call already has next = 1 and is the last. With the unset -1 no
    // frame is the last, and only quitting ends the game.
    bool last = options->frames >= 0 && next >= options->frames;
    // A named frame wins over the last one: --frames 100 --screenshot-frame 40 writes frame 40 and
    // still runs to 100.
    bool wanted = options->screenshot_frame >= 0 ? next == options->screenshot_frame : last;
    if (!options->screenshot.empty() && wanted) {
      // Has to come before run_frame, because it captures the frame that follows.
      engine.capture_next_frame(options->screenshot);
      captured = true;
    }
    engine.run_frame();
    // Full screen may have been switched during the frame. Comparing with the setting means that
    // the file is written only on a change, not 60 times a second.
    if (window && window->fullscreen() != game.settings.fullscreen) {
      game.settings.fullscreen = window->fullscreen();
      game::write_fullscreen(game);
    }
    // The first frame is left out of the figures: --frames 100 gives 99 measured frames.
    if (options->frame_stats && engine.frame_number() > 1) {
      frame_lengths.push_back(engine.frame_seconds());
      frame_work.push_back(engine.frame_work_seconds());
      // A frame whose work alone took longer than a frame at 60 Hz is named, with its screen.
      if (engine.frame_work_seconds() > 1.0 / 60.0) {
        char line[160];
        // snprintf cuts the text to the buffer, so a long screen name shortens the line instead of
        // overrunning it.
        std::snprintf(line, sizeof line, "long frame: frame %lld of %s took %.1f ms of work",
                      static_cast<long long>(engine.frame_number()), engine.has_screen_shown() ? engine.screen().name().c_str() : "no screen",
                      engine.frame_work_seconds() * 1000.0);
        engine::log_line(line);
      }
    }
    // The engine may have begun quitting during this very frame, so that is asked again here.
    return !last && !engine.quitting();
  };
  // Runs once after the last frame: logs the figures, writes a screenshot that is still due, shuts
  // the engine down and gives the exit status.
  const auto finish = [&]() -> int {
    if (!frame_lengths.empty() && options->frame_stats) {
      // Takes the figures by value because it sorts them; the caller's lists stay in frame order.
      const auto spread = [](const char* what, std::vector<double> seconds) {
        std::sort(seconds.begin(), seconds.end());
        // The value at fraction q of the sorted list, the index rounded down: of 5 frames the
        // median is index 2, and p99 is 0.99 * 4 = 3.96, so index 3. An empty list would make
        // size() - 1 wrap around, which the test for measured frames above rules out.
        auto at = [&](double q) { return seconds[size_t(q * double(seconds.size() - 1))] * 1000.0; };
        char text[160];
        std::snprintf(text, sizeof text, "%s min %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms", what, at(0),
                      at(0.5), at(0.99), at(1));
        return std::string(text);
      };
      std::string line =
          "frames: " + std::to_string(frame_lengths.size()) + " measured, " + spread("work per frame", frame_work);
      // The headless host sets the length of its frames itself, so their spread would say nothing
      // about the game's speed.
      if (!options->headless) line += "; " + spread("frame time", frame_lengths);
      engine::log_line(line);
    }
    // A run that ended by itself (the end of a --play) shows its last screen.
    if (!options->screenshot.empty() && !captured && engine.has_screen_shown())
      engine.save_screenshot(options->screenshot);
    // The screenshot above needs the screen still shown, so shutting down comes after it.
    engine.shutdown();
    return engine.exit_status();
  };
#ifdef __EMSCRIPTEN__
  // Both functions hold main's locals by reference, so those have to stay alive for as long as the
  // page calls back.
  app::run_in_browser(frame, finish);
  return 0;
#else
  while (frame()) {
  }
  return finish();
#endif
}

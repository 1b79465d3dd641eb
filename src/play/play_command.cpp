/*
 * Starts a single chart or a replay straight from the command line. take_play_options picks its
 * options out of the arguments, and run_play_command passes them to start_play_command, which
 * reads the files, resets the game, makes the song the only one to choose and starts the engine on
 * the chart loading screen. make_play_screen is a separate way in that builds the play screen
 * directly and expects a chart to be selected already. Failures travel upwards as refusals with a
 * reason, and run_play_command prints that reason.
 */
#include "play/play_command.hpp"

#include <cstdio>

#include "chart/chart_loading.hpp"
#include "chart/sm_conversion.hpp"
#include "chart/song_header.hpp"
#include "chart/tool/chart_tool.hpp"
#include "engine/core/files.hpp"
#include "engine/core/ini.hpp"
#include "engine/core/md5.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"
#include "game/settings_file.hpp"
#include "play/chart_loading_screen.hpp"
#include "play/replay_files.hpp"
#include "play/scroll_alignment_screen.hpp"

namespace play {

// Arguments are gathered in rest and args is replaced only on success, so after an error the
// caller still has its full list. The options may come in any order, because the rules on
// combining them are checked after the loop; a repeated option keeps its last value.
std::optional<PlayCommand> take_play_options(std::vector<std::string>& args, std::string& error) {
  PlayCommand command;
  bool wanted = false, chart_given = false;
  std::vector<std::string> rest;
  error.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return std::nullopt;
      }
      // Moves i on to the value as well, so the loop does not read it as an option; call this once
      // per option.
      return args[++i];
    };
    if (a == "--play") {
      auto v = value();
      if (!v) return std::nullopt;
      command.file = *v;
      wanted = true;
    } else if (a == "--replay") {
      auto v = value();
      if (!v) return std::nullopt;
      command.replay_file = *v;
      wanted = true;
    } else if (a == "--style") {
      chart_given = true;
      auto v = value();
      if (!v) return std::nullopt;
      auto style = chart::tool::style_number(*v, error);
      if (!style) return std::nullopt;
      command.style = *style;
    } else if (a == "--chart") {
      chart_given = true;
      auto v = value();
      if (!v) return std::nullopt;
      auto chart = chart::tool::chart_number(*v, error);
      if (!chart) return std::nullopt;
      command.chart = *chart;
    } else {
      rest.push_back(a);
    }
  }
  if (!wanted) {
    // Without --play or --replay, a shorter rest can only mean that --style or --chart was taken
    // out. With neither, error stays empty, and that tells the caller that no play was asked for.
    if (rest.size() != args.size()) error = "--style and --chart go with --play FILE";
    return std::nullopt;
  }
  if (!command.replay_file.empty() && (!command.file.empty() || chart_given)) {
    error = "--replay FILE plays the replay's own song and chart: it takes no --play, --style or --chart";
    return std::nullopt;
  }
  args = std::move(rest);
  return command;
}

engine::Checked<> select_single_song(game::Game& g, const std::string& path, const std::string& file_text, int style,
                                     std::size_t chart_number) {
  // An .sm file is read in its .ssc form; the song's digest is that of the stored bytes.
  chart::SongHeader song =
      chart::read_song_header(chart::song_file_text(file_text, path), path, engine::md5_hex(file_text));
  // This check comes before anything in g is written, so a refusal leaves the game's songs and
  // selection as they were.
  if (!chart::chart_locator(song, style, chart_number))
    return engine::refuse(path + ": " + chart::missing_chart_message(song, style, chart_number));
  // The song's own picture is the play background.
  if (song.banner_file != "notfound") {
    const std::string picture = chart::song_folder(path) + "/" + song.banner_file;
    // A banner that is named but has no file leaves the background as the song header gave it.
    if (engine::file_exists(picture)) song.background = picture;
  }
  const engine::IniFile settings = engine::IniFile::load(g.paths.settings_file());
  g.song_table.clear();
  g.song_table.add_song(song, path, game::read_local_best(settings, song.digest));
  g.library.channel_songs = {{path}};
  g.selection.channel = 0;
  g.selection.song = 0;
  g.selection.style = style == 2 ? game::Style::double_play : game::Style::single;
  g.selection.chart = static_cast<int>(chart_number);
  return {};
}

engine::Checked<> make_play_screen(game::Game& g) {
  // The order matters: the screen is made first, then the selected chart is read, then the screen
  // is prepared from it. A refusal returns at once and does not take back the steps already done.
  create_play_screen(g);
  if (engine::Checked<> chart = read_selected_chart(g); !chart) return chart;
  if (engine::Checked<> prepared = prepare_play_screen(g); !prepared) return prepared;
  std::size_t preloaded = 0;
  preload_play_pictures(g.engine, preloaded, std::chrono::steady_clock::time_point::max());
  return {};
}

engine::Checked<> start_play_command(game::Game& g, const PlayCommand& command) {
  std::optional<rules::Replay> replay;
  PlayCommand chosen = command;
  if (!command.replay_file.empty()) {
    engine::Checked<rules::Replay> loaded = load_replay(command.replay_file);
    if (!loaded) return engine::refuse(loaded.reason());
    replay = std::move(*loaded);
    // The replay names its own song, style and chart, which replace those of the command. They are
    // copied out here, before the replay itself is moved into g.play.run below.
    chosen.file = replay->song_file;
    chosen.style = replay->style;
    chosen.chart = replay->chart;
    chosen.autoplay = false;
  }
  const std::optional<std::string> file = engine::read_file(chosen.file);
  if (!file) return engine::refuse("cannot read the chart file " + chosen.file);
  // The start values come before the settings, or the reset would wipe what was just read. The
  // chart file has been read by now, so an unreadable one is refused with the game untouched.
  g.reset_start_values();
  game::read_settings(g);
  g.paths.storage_root = g.device.storage_root();
  if (std::string problem = game::make_storage_folders(g); !problem.empty()) return engine::refuse(problem);

  if (engine::Checked<> song = select_single_song(g, chosen.file, *file, chosen.style, chosen.chart); !song)
    return song;
  g.play.run.command_mode = true;
  g.play.run.autoplay = chosen.autoplay;
  g.play.run.replay = std::move(replay);
  g.engine.start(game::screens::chart_loading);
  return {};
}

int run_play_command(game::Game& g, const PlayCommand& command) {
  if (const engine::Checked<> started = start_play_command(g, command); !started) {
    std::fprintf(stderr, "pellomira: %s\n", started.reason().c_str());
    return 2;
  }
  return g.engine.run();
}

}  // namespace play

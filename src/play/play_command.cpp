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
#include "play/loading_steps.hpp"
#include "play/scrolling_steps.hpp"
#include "shell/game.hpp"
#include "shell/settings_store.hpp"
#include "shell/startup.hpp"

namespace play {

std::optional<PlayCommand> take_play_options(std::vector<std::string>& args, std::string& error) {
  PlayCommand command;
  bool wanted = false;
  std::vector<std::string> rest;
  error.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    if (a == "--play") {
      auto v = value();
      if (!v) return std::nullopt;
      command.file = *v;
      wanted = true;
    } else if (a == "--style") {
      auto v = value();
      if (!v) return std::nullopt;
      auto style = chart::tool::style_number(*v, error);
      if (!style) return std::nullopt;
      command.select_type = *style;
    } else if (a == "--chart") {
      auto v = value();
      if (!v) return std::nullopt;
      auto chart = chart::tool::chart_number(*v, error);
      if (!chart) return std::nullopt;
      command.chart = *chart;
    } else if (a == "--autoplay") {
      command.autoplay = true;
    } else {
      rest.push_back(a);
    }
  }
  if (!wanted) {
    if (rest.size() != args.size()) error = "--style, --chart and --autoplay go with --play FILE";
    return std::nullopt;
  }
  args = std::move(rest);
  return command;
}

std::string select_single_song(shell::Game& g, const std::string& path, const std::string& file_text,
                               int select_type, std::size_t chart_number) {
  // An .sm file is read in its .ssc form; the song's digest is that of the stored bytes.
  chart::SongHeader song =
      chart::read_song_header(chart::song_file_text(file_text, path), path, engine::md5_hex(file_text));
  if (!chart::chart_locator(song, select_type, chart_number))
    return path + ": " + chart::missing_chart_message(song, select_type, chart_number);
  // The song's own picture is the play background.
  if (song.banner_file != "notfound") {
    const std::string picture = chart::song_folder(path) + "/" + song.banner_file;
    if (engine::file_exists(picture)) song.background = picture;
  }
  const engine::IniFile settings = engine::IniFile::load(g.paths.settings_file());
  g.song_table.clear();
  g.song_table.add_song(song, settings.read_real("local_score", song.ssc_md5, 0));
  g.library.ssc_channel = {{path}};
  g.selection.last_select = 0;
  g.selection.select = 0;
  g.selection.select_type = select_type;
  g.selection.lvl_select = static_cast<int>(chart_number);
  return "";
}

std::string make_play_screen(shell::Game& g) {
  make_room_game(g);
  const std::string refusal = read_selected_chart(g);
  if (!refusal.empty()) return refusal;
  return prepare_play_screen(g);
}

std::string start_play_command(shell::Game& g, const PlayCommand& command) {
  const std::optional<std::string> file = engine::read_file(command.file);
  if (!file) return "cannot read the chart file " + command.file;
  g.reset_start_values();
  shell::read_settings(g);
  g.paths.android_sd = g.device.android_get_sd();
  shell::create_dir(g);

  const std::string error = select_single_song(g, command.file, *file, command.select_type, command.chart);
  if (!error.empty()) return error;
  g.play.command_mode = true;
  g.play.autoplay = command.autoplay;
  g.engine.start("loading_steps");
  return "";
}

int run_play_command(shell::Game& g, const PlayCommand& command) {
  const std::string error = start_play_command(g, command);
  if (!error.empty()) {
    std::fprintf(stderr, "pellomira: %s\n", error.c_str());
    return 2;
  }
  return g.engine.run();
}

}  // namespace play

#include "play/chart_tool_commands.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "chart/tool/chart_tool.hpp"

#include "engine/core/files.hpp"
#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"
#include "play/conductor.hpp"
#include "play/holds.hpp"
#include "play/notes.hpp"
#include "play/play_command.hpp"
#include "play/results.hpp"
#include "play/silent_device.hpp"
#include "game/game.hpp"

namespace play {
namespace {

using Json = nlohmann::json;

struct Failure {
  int status;
  std::string message;
};

constexpr int exit_ok = 0, exit_usage = 2, exit_refused = 3;

struct Request {
  std::string command, path;
  int select_type = 0;
  std::optional<std::size_t> chart;
  double fps = 60, speed = 1;
  int judge = 0, mode = 0;
  long frames = -1;
  bool trace = false, autoplay = false;
};

Failure usage(const std::string& what) { return Failure{exit_usage, what + " (see pellomira-chart --help)"}; }

double parse_number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value)) throw usage(option + " takes a number, not '" + text + "'");
  return value;
}

Request parse(const std::vector<std::string>& args) {
  Request r;
  r.command = args.front();
  const bool simulate = r.command == "simulate";
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw usage(a + " needs a value");
      return args[++i];
    };
    std::string error;
    if (a == "--style") {
      r.select_type = chart::tool::style_number(value(), error).value_or(0);
      if (r.select_type == 0) throw usage(error);
    } else if (a == "--chart") {
      r.chart = chart::tool::chart_number(value(), error);
      if (!r.chart) throw usage(error);
    } else if (simulate && a == "--fps") {
      r.fps = parse_number(a, value());
      if (r.fps < 1 || r.fps > 1000) throw usage("--fps must lie between 1 and 1000");
    } else if (simulate && a == "--speed") {
      r.speed = parse_number(a, value());
      if (r.speed < 1 || r.speed > 8 || std::fmod(r.speed * 2, 1) != 0)
        throw usage("--speed must be 1 to 8 in steps of 0.5");
    } else if (simulate && a == "--judge") {
      const std::string& v = value();
      if (v == "normal") r.judge = 0;
      else if (v == "hard") r.judge = 1;
      else throw usage("--judge must be normal or hard, not '" + v + "'");
    } else if (simulate && a == "--mode") {
      const std::string& v = value();
      if (v == "landscape") r.mode = 0;
      else if (v == "portrait") r.mode = 1;
      else throw usage("--mode must be landscape or portrait, not '" + v + "'");
    } else if (simulate && a == "--frames") {
      const std::string& v = value();
      if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
        throw usage("--frames must be a number of frames, not '" + v + "'");
      r.frames = std::stol(v);
    } else if (simulate && a == "--trace") {
      r.trace = true;
    } else if (simulate && a == "--autoplay") {
      r.autoplay = true;
    } else if (a.starts_with("--")) {
      throw usage(r.command + " does not take " + a);
    } else if (r.path.empty()) {
      r.path = a;
    } else {
      throw usage("more than one FILE given ('" + r.path + "' and '" + a + "')");
    }
  }
  if (r.path.empty()) throw usage(r.command + " needs the path of an .ssc file");
  if (r.select_type == 0 || !r.chart) throw usage(r.command + " needs --style single|double and --chart K");
  return r;
}

// The game on the headless host, with its play screen filled for the requested chart.
struct Session {
  engine::HeadlessHost host;
  engine::Engine engine;
  SilentDevice device;
  game::Game game;

  explicit Session(const Request& r, const std::string& file)
      : engine(host, assets_folder()), device(nowhere()), game(engine, device) {
    engine.set_context(&game);
    host.set_frame_seconds(1.0 / r.fps);
    game.paths.storage_root = device.storage_root();
    game.paths.private_dir = nowhere();
    game.settings.break_stage = 0;
    game.settings.song_offset_ms = 0;
    game.options.judging = r.judge == 1 ? game::Judging::hard : game::Judging::normal;
    game.options.note_speed = r.speed;
    game.options.portrait = r.mode;
    std::string error = select_single_song(game, r.path, file, r.select_type, *r.chart);
    if (!error.empty()) throw Failure{exit_usage, error};
    game.play.run.watch_song_end = false;
    game.play.run.autoplay = r.autoplay;
    error = make_play_screen(game);
    if (!error.empty()) throw Failure{exit_refused, "the game refuses this chart: " + error};
  }

  static std::string assets_folder() {
    const char* folder = std::getenv("PELLOMIRA_ASSETS");
    return folder && *folder ? folder : PELLOMIRA_ASSETS_DIR;
  }
  // Storage that is not there: the tool reads no player files and writes none.
  static std::string nowhere() { return (std::filesystem::temp_directory_path() / "pellomira-chart-none").string(); }
};

void run_blocks(const Request& r, const std::string& file, std::ostream& out) {
  Session session(r, file);
  Json blocks = Json::array(), holds = Json::array();
  for (TrackEntry* entry : session.game.play.clock.track) {
    if (auto* hold = dynamic_cast<Hold*>(entry)) {
      holds.push_back({{"j", hold->panel}, {"pos_ini", hold->head_position}, {"pos_fin", hold->tail_position},
                       {"scroll_ini", hold->scroll_start}, {"scroll_fin", hold->scroll_end},
                       {"appareance", hold->appearance_name}, {"fake", hold->is_fake ? 1 : 0}});
    } else if (auto* block = dynamic_cast<Measure*>(entry)) {
      blocks.push_back({{"pos_ini", block->start_position}, {"split", block->rows_per_beat},
                        {"scroll", block->scroll_factor}, {"scroll_ini", block->scroll_start},
                        {"scroll_fin", block->scroll_end},
                        {"rows", block->rows}});
    }
  }
  out << Json{{"blocks", blocks}, {"holds", holds}}.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

// Chart position of the last row of the chart.
double last_row_position(const PlayState& p) {
  double last = 0;
  for (const TrackEntry* entry : p.clock.track) {
    if (const auto* block = dynamic_cast<const Measure*>(entry); block && !block->rows.empty())
      last = std::max(last, block->row_position(block->rows.size() - 1));
  }
  return last;
}

void run_simulate(const Request& r, const std::string& file, std::ostream& out) {
  Session session(r, file);
  engine::Engine& engine = session.engine;
  const PlayState& p = session.game.play;
  const double end = last_row_position(p);
  // The game's own frames at the tool's frame length (the host's), with nothing drawn.
  engine.set_drawing(false);
  engine.start(game::screens::play);
  long frames = 0;
  char line[160];
  while (r.frames >= 0 ? frames < r.frames : !(p.clock.position > end + p.clock.windows[5] + game::positions_per_beat)) {
    engine.run_frame();
    ++frames;
    if (r.trace) {
      std::snprintf(line, sizeof line, "%ld %.17g %.17g %.17g %.17g\n", frames, p.clock.position, p.clock.bpm, p.clock.scroll_speed,
                    p.clock.scroll_position);
      out << line;
    }
    if (r.frames < 0 && frames > r.fps * 6 * 3600) break;  // a clock that never gets there: six hours at most
  }
  // The counters and the score are whole numbers; the life is not.
  const auto whole = [](double value) { return static_cast<long long>(value); };
  Json result = {{"perfect", whole(p.counters.perfect)}, {"great", whole(p.counters.great)},     {"good", whole(p.counters.good)},
                 {"bad", whole(p.counters.bad)},         {"miss", whole(p.counters.miss)},       {"maxcombo", whole(p.counters.max_combo)},
                 {"score", whole(p.counters.score)},      {"life", p.counters.life},              {"grade", grade_of(counts_of(p))},
                 {"frames", frames}};
  out << result.dump() << '\n';
}

}  // namespace

bool is_play_tool_command(const std::string& command) { return command == "blocks" || command == "simulate"; }

int run_play_tool_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.empty() || !is_play_tool_command(args.front())) throw usage("no blocks or simulate command given");
    const Request r = parse(args);
    const auto file = engine::read_file(r.path);
    if (!file) throw Failure{exit_usage, "cannot read '" + r.path + "'"};
    if (r.command == "blocks") {
      run_blocks(r, *file, out);
    } else {
      run_simulate(r, *file, out);
    }
    return exit_ok;
  } catch (const Failure& failure) {
    err << "pellomira-chart: " << failure.message << '\n';
    return failure.status;
  } catch (const std::exception& error) {
    err << "pellomira-chart: cannot play the chart: " << error.what() << '\n';
    return exit_usage;
  }
}

}  // namespace play

#include "play/chart_tool_commands.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "chart/tool/chart_tool.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"
#include "game/game.hpp"
#include "play/conductor.hpp"
#include "play/holds.hpp"
#include "play/notes.hpp"
#include "play/play_command.hpp"
#include "play/results.hpp"
#include "play/silent_device.hpp"

namespace play {
namespace {

using Json = nlohmann::json;
using chart::tool::ChartFile;
using chart::tool::Failure;
using chart::tool::FileOutput;
using chart::tool::Request;

// The game on the headless host, with its play screen filled for the requested chart.
struct Session {
  engine::HeadlessHost host;
  engine::Engine engine;
  SilentDevice device;
  game::Game game;

  Session(const Request& r, const ChartFile& chart, const std::string& path)
      : engine(host, engine::assets_folder()), device(nowhere()), game(engine, device) {
    // The refusal in the tool's words, before the game's own loading gives it in the
    // player's.
    if (const std::string refusal = chart::tool::refusal_of(chart, r.style); !refusal.empty())
      throw Failure{chart::tool::exit_refused, refusal};
    engine.set_context(&game);
    host.set_frame_seconds(1.0 / r.fps);
    game.paths.storage_root = device.storage_root();
    game.paths.private_dir = nowhere();
    game.settings.break_stage = 0;
    game.settings.song_offset_ms = 0;
    game.options.judging = r.hard_judge ? game::Judging::hard : game::Judging::normal;
    game.options.note_speed = r.speed;
    game.options.portrait = r.portrait;
    std::string error = select_single_song(game, path, std::string(chart.stored), r.style, r.chart_number);
    if (!error.empty()) throw Failure{chart::tool::exit_usage, error};
    game.play.run.watch_song_end = false;
    game.play.run.autoplay = r.autoplay;
    error = make_play_screen(game);
    if (!error.empty()) throw Failure{chart::tool::exit_refused, error};
  }

  // Storage that is not there: the tool reads no player files and writes none.
  static std::string nowhere() { return (std::filesystem::temp_directory_path() / "pellomira-chart-none").string(); }
};

void run_blocks(const Request& r, const ChartFile& chart, const FileOutput& output) {
  Session session(r, chart, output.path);
  Json blocks = Json::array(), holds = Json::array();
  for (TrackEntry* entry : session.game.play.clock.track) {
    if (auto* hold = dynamic_cast<Hold*>(entry)) {
      holds.push_back({{"j", hold->panel},
                       {"pos_ini", hold->head_position},
                       {"pos_fin", hold->tail_position},
                       {"scroll_ini", hold->scroll_start},
                       {"scroll_fin", hold->scroll_end},
                       {"appareance", hold->appearance_name},
                       {"fake", hold->is_fake ? 1 : 0}});
    } else if (auto* block = dynamic_cast<Measure*>(entry)) {
      blocks.push_back({{"pos_ini", block->start_position},
                        {"split", block->rows_per_beat},
                        {"scroll", block->scroll_factor},
                        {"scroll_ini", block->scroll_start},
                        {"scroll_fin", block->scroll_end},
                        {"rows", block->rows}});
    }
  }
  output.json(Json{{"blocks", blocks}, {"holds", holds}});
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

void run_simulate(const Request& r, const ChartFile& chart, const FileOutput& output) {
  Session session(r, chart, output.path);
  engine::Engine& engine = session.engine;
  const PlayState& p = session.game.play;
  const double end = last_row_position(p);
  // The game's own frames at the tool's frame length (the host's), with nothing drawn.
  engine.set_drawing(false);
  engine.start(game::screens::play);
  long frames = 0;
  char line[160];
  if (r.trace) output.file_line();
  while (r.frames ? frames < *r.frames : !(p.clock.position > end + p.clock.windows[5] + chart::positions_per_beat)) {
    engine.run_frame();
    ++frames;
    if (r.trace) {
      std::snprintf(line, sizeof line, "%ld %.17g %.17g %.17g %.17g\n", frames, p.clock.position, p.clock.bpm,
                    p.clock.scroll_speed, p.clock.scroll_position);
      output.out << line;
    }
    if (!r.frames && frames > r.fps * 6 * 3600) break;  // a clock that never gets there: six hours at most
  }
  // The counters and the score are whole numbers; the life is not.
  const auto whole = [](double value) { return static_cast<long long>(value); };
  Json result = {{"perfect", whole(p.counters.perfect)}, {"great", whole(p.counters.great)},
                 {"good", whole(p.counters.good)},       {"bad", whole(p.counters.bad)},
                 {"miss", whole(p.counters.miss)},       {"maxcombo", whole(p.counters.max_combo)},
                 {"score", whole(p.counters.score)},     {"life", p.counters.life},
                 {"grade", grade_of(counts_of(p))},      {"frames", frames}};
  output.json(result);
}

}  // namespace

int run_play_tool_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The game's log lines are for its developers; the tool's stderr is the author's.
  engine::set_log_to_stderr(false);
  const int status = chart::tool::run_chart_tool(args, out, err, {run_blocks, run_simulate});
  engine::set_log_to_stderr(true);
  return status;
}

}  // namespace play

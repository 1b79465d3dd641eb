/*
 * Runs two chart tool commands on the rules of play without a screen or real time. Both first turn
 * the requested chart into a playable one or stop with a refusal. One then builds the track and
 * writes its blocks and holds as JSON; the other steps a play at a fixed frame length, with or
 * without the bot's panel events, and writes the counters and grade.
 */
#include "rules/chart_tool_commands.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "rules/autoplay.hpp"
#include "rules/playable_chart.hpp"

namespace rules {
namespace {

using Json = nlohmann::json;
using chart::tool::ChartFile;
using chart::tool::Failure;
using chart::tool::FileOutput;
using chart::tool::Request;

// Checks the chart tool's own refusal before the chart is read for play, then the one found by
// reading it. Either throws with the same exit status, so a returned chart carries no refusal.
PlayableChart playable_or_fail(const Request& r, const ChartFile& file) {
  if (const std::string refusal = chart::tool::refusal_of(file, r.style); !refusal.empty())
    throw Failure{chart::tool::exit_refused, refusal};
  PlayableChart playable = read_playable_chart(file.text, file.locator, r.style);
  if (!playable.refusal.empty()) throw Failure{chart::tool::exit_refused, "the game refuses this chart: " + playable.refusal};
  return playable;
}

void run_blocks(const Request& r, const ChartFile& file, const FileOutput& output) {
  const PlayableChart playable = playable_or_fail(r, file);
  const Track track = build_track(playable.stream, playable.lists, playable.panels);
  Json blocks = Json::array(), holds = Json::array();
  for (const Block& block : track.blocks) {
    blocks.push_back({{"pos_ini", block.start_position},
                      {"split", block.rows_per_beat},
                      {"scroll", block.scroll_factor},
                      {"scroll_ini", block.scroll_start},
                      {"scroll_fin", block.scroll_end},
                      {"rows", block.rows}});
  }
  for (const Hold& hold : track.holds) {
    // Panels count from 0 here, while the play's lanes count from 1: "j" 2 is lane 3.
    holds.push_back({{"j", hold.panel},
                     {"pos_ini", hold.head_position},
                     {"pos_fin", hold.tail_position},
                     {"scroll_ini", hold.scroll_start},
                     {"scroll_fin", hold.scroll_end},
                     {"appareance", hold.appearance},
                     {"fake", hold.fake ? 1 : 0}});
  }
  output.json(Json{{"blocks", blocks}, {"holds", holds}});
}

void run_simulate(const Request& r, const ChartFile& file, const FileOutput& output) {
  const PlayableChart playable = playable_or_fail(r, file);
  Options options;
  options.judging = r.hard_judge ? Judging::hard : Judging::normal;
  options.note_speed = note_speed_for_option(r.speed);
  options.screen_height = r.portrait && r.style == 1 ? 960 : 540;  // portrait play is single play only
  Play play = start_play(playable, options);
  Autoplay bot;
  const double frame_seconds = 1.0 / r.fps;
  long frames = 0;
  char line[160];
  if (r.trace) output.file_line();
  // A requested frame count replaces the end-of-chart test, so the run may stop early or go on
  // past the last row.
  while (r.frames ? frames < *r.frames : !play.chart_done()) {
    // The bot plans from the clock as begin_frame advanced it, and end_frame judges those events,
    // so the plan must come between the two.
    play.begin_frame(frame_seconds);
    if (r.autoplay) {
      play.end_frame(bot.plan(play));
    } else {
      play.end_frame({});
    }
    ++frames;
    if (r.trace) {
      const Clock& c = play.clock();
      // Seventeen significant digits let a double be read back exactly, so traces can be compared
      // for equality. The values are taken after end_frame has applied the timing effects.
      std::snprintf(line, sizeof line, "%ld %.17g %.17g %.17g %.17g\n", frames, c.position, c.bpm, c.scroll_speed,
                    c.scroll_position);
      output.out << line;
    }
    // At 60 frames a second this stops after 1,296,000 frames; a requested count is not capped.
    if (!r.frames && frames > r.fps * 6 * 3600) break;  // a clock that never gets there: six hours at most
  }
  const Result result = play.result();
  const Counters& c = result.counters;
  // The counters and the score are whole numbers; the life is not.
  const auto whole = [](double value) { return static_cast<long long>(value); };
  output.json(Json{{"perfect", c.perfect},         {"great", c.great},       {"good", c.good},
                   {"bad", c.bad},                 {"miss", c.miss},         {"maxcombo", c.max_combo},
                   {"score", whole(c.score)},      {"life", c.life},         {"grade", result.grade},
                   {"frames", frames}});
}

}  // namespace

// Both functions have the same signature, so swapping them would still compile.
chart::tool::PlayCommands chart_tool_commands() { return {run_blocks, run_simulate}; }

}  // namespace rules

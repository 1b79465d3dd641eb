#include "chart/tool/chart_tool.hpp"

#include <cmath>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "chart/chart_loading.hpp"
#include "chart/scroll_alignment.hpp"
#include "chart/song_header.hpp"
#include "engine/core/files.hpp"
#include "engine/core/md5.hpp"

namespace chart::tool {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view help_text =
    R"(pellomira-chart: what the game reads from an .ssc chart file

Usage:
  pellomira-chart info FILE
  pellomira-chart timing FILE --style single|double --chart K
  pellomira-chart stream FILE --style single|double --chart K [--raw]
  pellomira-chart blocks FILE --style single|double --chart K
  pellomira-chart simulate FILE --style single|double --chart K [--fps F]
                  [--judge normal|hard] [--speed X] [--mode landscape|portrait]
                  [--frames N] [--trace] [--autoplay]
  pellomira-chart --help

Commands:
  info     The song as the song wheel lists it, as one line of JSON: the file's digest
           (the song's identity: any change to the file gives it a new one), title,
           artist, genre, credit, category ("notfound" for a missing tag), the display
           BPM, the music path, the preview window, and every pump-single and
           pump-double chart with its meter and locator ("start,length" in characters,
           "X" for the last section).
  timing   One chart's timing as the game plays it, as one line of JSON: its offset and
           the eight lists BPMS STOPS DELAYS WARPS FAKES SCROLLS TICKCOUNTS SPEEDS. A
           chart without its own tag uses the song's; "absent" means the tag is nowhere
           in the file, [] that it is there but empty. Each row is [beat x 192, value]
           ([beat x 192, ratio, length, unit] for SPEEDS). Tempo rows of 0 or below are
           left out: the game ignores them.
  stream   One chart's notes as the game plays them, one line per output line: note
           rows, "split:N" (N rows per beat follow) and "scroll:V" markers. Every scroll
           change lands on a row; measures are split finer where one falls between rows.
           --raw shows the stream before that, with a split marker before every measure.
  blocks   What play builds from the stream, as one line of JSON: every block (its
           position, split, scroll and rows) and every hold (panel, start, end, scroll
           span, appearance, fake), in the order play makes them.
  simulate Plays the chart on the game's own play code without music, at F frames per
           second (default 60), until the last row is past; --autoplay lets the bot
           play, otherwise nobody presses. --trace prints one line per frame: frame,
           row clock, BPM, note speed, scroll position. The last line is the result
           as JSON: judgement counts, max combo, score, life, grade, frames.

Options:
  --style single|double   the steps type: pump-single or pump-double
  --chart K               the chart of that steps type, counted from 0 in file order

In the notes, lines that are neither rows nor measure separators (comments, blank
lines) are skipped, a measure without rows counts as four empty rows, and brace
groups such as {2|v|0} become single letters.

Exit status: 0 done; 2 a usage error, a file that cannot be read or a chart that does
not exist; 3 a chart the game refuses to play (the message says why).
)";

struct Request {
  std::string command;
  std::string path;
  std::optional<int> select_type;  // 1 single, 2 double
  std::optional<std::size_t> lvl_select;
  bool raw = false;
};

// A failure that ends the command with a one-line message and an exit status.
struct Failure {
  int status;
  std::string message;
};

struct Command {
  std::string_view name;
  bool takes_chart;  // --style and --chart, both required
  bool takes_raw;
  std::function<void(const Request&, const std::string& file, std::ostream& out)> run;
};

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json timing_json(const TimingList& list, TimingTag tag) {
  if (list.absent()) return "absent";
  Json rows = Json::array();
  for (const TimingRow& row : list.rows) {
    if (tag == TimingTag::SPEEDS) {
      rows.push_back({number(row.pos), number(row.value), number(row.length), number(row.unit)});
    } else {
      rows.push_back({number(row.pos), number(row.value)});
    }
  }
  return rows;
}

Json charts_json(const std::vector<double>& meters, const std::vector<std::string>& locators) {
  Json charts = Json::array();
  for (std::size_t k = 0; k < meters.size(); ++k) {
    charts.push_back({{"meter", number(meters[k])}, {"locator", locators[k]}});
  }
  return charts;
}

void print_json(const Json& json, std::ostream& out) {
  // Texts are printed as read; bytes that are not UTF-8 become U+FFFD so the line stays
  // valid JSON.
  out << json.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

void run_info(const Request& request, const std::string& file, std::ostream& out) {
  const SongHeader song = read_song_header(file, request.path, engine::md5_hex(file));
  Json info;
  info["digest"] = song.ssc_md5;
  info["title"] = song.title;
  info["artist"] = song.artist;
  info["genre"] = song.genre;
  info["credit"] = song.credit;
  info["category"] = song.category;
  info["displaybpm"] = number(song.bpm);
  info["music"] = song.music;
  info["samplestart"] = number(song.samplestart);
  info["samplelength"] = number(song.samplelength);
  info["single"] = charts_json(song.chart_s, song.schartpos);
  info["double"] = charts_json(song.chart_d, song.dchartpos);
  print_json(info, out);
}

LoadedChart load_requested_chart(const Request& request, const std::string& file) {
  const SongHeader song = read_song_header(file, request.path, "");
  const auto locator = chart_locator(song, *request.select_type, *request.lvl_select);
  if (!locator) {
    const std::size_t count = (*request.select_type == 2 ? song.dchartpos : song.schartpos).size();
    throw Failure{
        exit_usage,
        "no " + std::string(*request.select_type == 2 ? steps_type_double : steps_type_single) +
            " chart " + std::to_string(*request.lvl_select) + " in this file (it has " +
            std::to_string(count) + ")"};
  }
  LoadedChart chart = load_chart(file, *locator, *request.select_type);
  if (!chart.refusal.empty())
    throw Failure{exit_refused, "the game refuses this chart: " + chart.refusal};
  return chart;
}

void run_timing(const Request& request, const std::string& file, std::ostream& out) {
  const LoadedChart chart = load_requested_chart(request, file);
  Json lists;
  for (TimingTag tag : timing_tags)
    lists[std::string(tag_name(tag))] = timing_json(chart.lists[tag], tag);
  Json timing;
  timing["offset"] = number(chart.offset);
  timing["lists"] = std::move(lists);
  print_json(timing, out);
}

void print_stream(const MeasureStream& stream, std::ostream& out) {
  for (std::string_view line : stream.lines) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out << line << '\n';
  }
}

void run_stream(const Request& request, const std::string& file, std::ostream& out) {
  LoadedChart chart = load_requested_chart(request, file);
  if (request.raw) {
    print_stream(chart.a_steps_file_2.lines(), out);
    return;
  }
  const AlignedStream aligned =
      align_scrolls(std::move(chart.a_steps_file_2), chart.lists.a_scrolls);
  if (!aligned.refusal.empty())
    throw Failure{exit_refused, "the game refuses this chart: " + aligned.refusal};
  print_stream(aligned.a_steps_file, out);
}

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"info", false, false, run_info},
      {"timing", true, false, run_timing},
      {"stream", true, true, run_stream},
  };
  return table;
}

Failure usage(const std::string& what) {
  return Failure{exit_usage, what + " (see pellomira-chart --help)"};
}

Request parse(const std::vector<std::string>& args, const Command*& command) {
  Request request;
  request.command = args.front();
  command = nullptr;
  for (const Command& candidate : commands()) {
    if (candidate.name == request.command) command = &candidate;
  }
  if (!command) throw usage("unknown command '" + request.command + "'");
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw usage(arg + " needs a value");
      return args[++i];
    };
    std::string error;
    if (arg == "--style" && command->takes_chart) {
      request.select_type = style_number(value(), error);
      if (!request.select_type) throw usage(error);
    } else if (arg == "--chart" && command->takes_chart) {
      request.lvl_select = chart_number(value(), error);
      if (!request.lvl_select) throw usage(error);
    } else if (arg == "--raw" && command->takes_raw) {
      request.raw = true;
    } else if (arg.starts_with("--")) {
      throw usage(request.command + " does not take " + arg);
    } else if (request.path.empty()) {
      request.path = arg;
    } else {
      throw usage("more than one FILE given ('" + request.path + "' and '" + arg + "')");
    }
  }
  if (request.path.empty()) throw usage(request.command + " needs the path of an .ssc file");
  if (command->takes_chart && (!request.select_type || !request.lvl_select)) {
    throw usage(request.command + " needs --style single|double and --chart K");
  }
  return request;
}

std::string read_failure(const std::string& path) {
  if (engine::directory_exists(path)) return "cannot read '" + path + "': it is a folder";
  if (!engine::file_exists(path)) return "cannot read '" + path + "': no such file";
  return "cannot read '" + path + "': permission denied or read error";
}

}  // namespace

std::optional<int> style_number(const std::string& style, std::string& error) {
  if (style == "single") return 1;
  if (style == "double") return 2;
  error = "--style must be single or double, not '" + style + "'";
  return std::nullopt;
}

std::optional<std::size_t> chart_number(const std::string& text, std::string& error) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    error = "--chart must be a chart number from 0, not '" + text + "'";
    return std::nullopt;
  }
  return std::stoul(text);
}

int run_chart_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (!args.empty() &&
      (args.front() == "--help" || args.front() == "-h" || args.front() == "help")) {
    out << help_text;
    return exit_ok;
  }
  try {
    if (args.empty()) throw usage("no command given");
    const Command* command = nullptr;
    const Request request = parse(args, command);
    const auto file = engine::read_file(request.path);
    if (!file) throw Failure{exit_usage, read_failure(request.path)};
    command->run(request, *file, out);
    return exit_ok;
  } catch (const Failure& failure) {
    err << "pellomira-chart: " << failure.message << '\n';
    return failure.status;
  } catch (const std::exception& error) {  // out of memory on a monstrous file
    err << "pellomira-chart: cannot read the chart: " << error.what() << '\n';
    return exit_usage;
  }
}

}  // namespace chart::tool

/*
 * Runs the command line tool: one command is applied to each given file in turn, with results on
 * one stream and messages on the other. run_chart_tool parses the arguments completely before a
 * file is opened, then calls run_file per path and keeps the highest status. For the commands
 * about one chart, find_chart first turns style and number into a locator, which the command's
 * function passes on for loading. Failures travel as thrown Failure values and are turned into a
 * message and a status in two places: around the parsing and around each file.
 */
#include "chart/tool/chart_tool.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

#include "chart/chart_identity.hpp"
#include "chart/chart_loading.hpp"
#include "chart/scroll_alignment.hpp"
#include "chart/sm_conversion.hpp"
#include "chart/song_header.hpp"
#include "engine/core/files.hpp"
#include "engine/core/md5.hpp"

namespace chart::tool {
namespace {

using Json = nlohmann::ordered_json;

// Printed as it stands, so line breaks and indentation here are the output. It repeats limits and
// defaults that live in the code, so a change to parse, to the exit statuses or to the JSON keys
// has to be made here too.
constexpr std::string_view help_text =
    R"(pellomira-chart: what the game reads from an .ssc or .sm chart file

Usage:
  pellomira-chart info FILE...
  pellomira-chart timing FILE... --style single|double --chart K
  pellomira-chart stream FILE... --style single|double --chart K [--raw]
  pellomira-chart blocks FILE... --style single|double --chart K
  pellomira-chart simulate FILE... --style single|double --chart K [--fps F]
                  [--judge normal|hard] [--speed X] [--mode landscape|portrait]
                  [--frames N] [--trace] [--autoplay]
  pellomira-chart --help

Commands:
  info     The song as the song wheel lists it, as one line of JSON: the file's digest
           (the song's identity: any change to the file gives it a new one), title,
           artist, genre, credit, category ("notfound" for a missing tag), the display
           BPM, the music path, the preview window, and every pump-single and
           pump-double chart with its meter, locator ("start,length" in characters,
           "X" for the last section) and identity (the SHA-256 of what is played: its
           board on the game server).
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

Several files: the results come one after another, in the order given. Each JSON
result then has "file" (the path as given) as its first key, and the lines of each
stream (and of each simulate --trace) are preceded by a line "file: PATH". A file
that fails is reported on stderr with its path, and the others go on.

Timing lists: entries are separated by line ends and by commas alike ("16=2,18=2");
blank entries are skipped. In the notes, "//" starts a comment anywhere in a line;
blank lines are skipped; every other line is a row or a measure separator (a line
that begins with "," or ";"). A character of a row that is no note character
(0 1 2 3 4 M F) and not inside a brace group is read as 0, so co-op letters, lifts
and keysounds keep the other notes in place. Brace groups such as {2|v|0} become
single letters; a hold tail with no open head on its panel is no note; a measure
without rows counts as four empty rows. An .sm file is read as the game reads it: its
charts in the .ssc form (its digest is that of the file as stored).

A chart the game refuses to play (no tempo row): timing and stream print what they
can, with the refusal on stderr, and exit 0; blocks and simulate refuse it.
Nothing else is written to stderr when every file succeeds.

Exit status: 0 done; 2 a usage error, a file that cannot be read or a chart that does
not exist; 3 a chart the game refuses to play (the message says why). Over several
files, the highest of the files' statuses.
)";

using Json = nlohmann::ordered_json;

struct CommandName {
  std::string_view name;
  Command command;
};
// parse looks command names up here. A new command needs a row in this table, a case in run_file
// and, if it relies on the play code, a place in plays_chart.
constexpr CommandName command_names[] = {
    {"info", Command::info},     {"timing", Command::timing},     {"stream", Command::stream},
    {"blocks", Command::blocks}, {"simulate", Command::simulate},
};

// JSON has no infinity or NaN, so such a value is written as null.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Keeps the difference between a missing tag and an empty one: the first gives the text "absent",
// the second an array without rows. A tempo list whose rows were all dropped as unplayable also
// comes out as an empty array. A tempo of 150 at beat 2 becomes a row with 384 and 150.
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

// The two vectors are read with one index and must be equally long; read_song_header keeps them so
// by adding to both at once. The style is 1 for single and 2 for double, the numbers style_number
// gives.
Json charts_json(std::string_view text, const std::vector<double>& meters, const std::vector<std::string>& locators,
                 int style) {
  Json charts = Json::array();
  for (std::size_t k = 0; k < meters.size(); ++k) {
    charts.push_back(
        {{"meter", number(meters[k])}, {"locator", locators[k]}, {"identity", chart_identity(text, locators[k], style)}});
  }
  return charts;
}

void run_info(const std::string& path, const std::string& stored, const FileOutput& output) {
  const std::string text = song_file_text(stored, path);
  // The digest is taken from the stored bytes and the header from the converted text. For an .sm
  // file the two differ, and swapping them would change the song's identity.
  const SongHeader song = read_song_header(text, path, engine::md5_hex(stored));
  Json info;
  info["digest"] = song.digest;
  info["title"] = song.title;
  info["artist"] = song.artist;
  info["genre"] = song.genre;
  info["credit"] = song.credit;
  info["category"] = song.category;
  info["displaybpm"] = number(song.bpm);
  info["music"] = song.music;
  info["samplestart"] = number(song.sample_start);
  info["samplelength"] = number(song.sample_length);
  info["single"] = charts_json(text, song.single_meters, song.single_locators, 1);
  info["double"] = charts_json(text, song.double_meters, song.double_locators, 2);
  output.json(info);
}

void run_timing(const Request& request, const ChartFile& file, const FileOutput& output) {
  const LoadedChart chart = load_chart(file.text, file.locator, request.style);
  // A refusal found while loading is reported as a note and the timing is still printed, so the
  // file counts as a success. A refusal that arises from aligning the scrolls is not looked for
  // here.
  if (!chart.refusal.empty()) output.note(refusal_of(file, request.style));
  Json lists;
  for (TimingTag tag : timing_tags) lists[std::string(tag_name(tag))] = timing_json(chart.lists[tag], tag);
  Json timing;
  timing["offset"] = number(chart.offset);
  timing["lists"] = std::move(lists);
  output.json(timing);
}

// Gathers the lines in one text and writes it in one go, after the "file:" line that is printed
// when there are several files. A carriage return at the end of a line is dropped from the output;
// the stream itself stays unchanged.
void print_stream(const MeasureStream& stream, const FileOutput& output) {
  output.file_line();
  std::string text;
  for (std::string_view line : stream.lines) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text += line;
    text += '\n';
  }
  output.out << text;
}

// Shows the stream either as loaded or after the scroll changes have been put on rows. In both
// cases a refusal from loading is just a note, while a failed alignment ends the command before
// anything is printed.
void run_stream(const Request& request, const ChartFile& file, const FileOutput& output) {
  LoadedChart chart = load_chart(file.text, file.locator, request.style);
  if (request.raw) {
    if (!chart.refusal.empty()) output.note(refusal_of(file, request.style));
    print_stream(chart.raw_stream.lines(), output);
    return;
  }
  // The raw stream is moved out here, so it must not be used afterwards; the refusal and the lists
  // of the chart remain valid.
  const AlignedStream aligned = align_scrolls(std::move(chart.raw_stream), chart.lists.scrolls);
  // Without a final stream there is nothing to show: that refusal fails the file.
  if (!aligned.refusal.empty()) throw Failure{exit_refused, "the game refuses this chart: " + aligned.refusal};
  if (!chart.refusal.empty()) output.note(refusal_of(file, request.style));
  print_stream(aligned.stream, output);
}

// Builds the failure and leaves the throw to the caller, so each place that gives up shows it.
Failure usage(const std::string& what) { return Failure{exit_usage, what + " (see pellomira-chart --help)"}; }

// The whole text has to be a number: "60x" stops at the "x" and is refused. The check for an empty
// text is needed because the end pointer then stands on the terminator, just as after a complete
// number. "inf", "nan" and a value too large for a double are caught by the finiteness check.
double option_number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value))
    throw usage(option + " takes a number, not '" + text + "'");
  return value;
}

// Needs at least the command name in the arguments; run_chart_tool makes sure of that. Options and
// paths may be mixed in any order, and an option given twice keeps its last value.
Request parse(const std::vector<std::string>& args) {
  Request request;
  const std::string& name = args.front();
  const auto known = std::find_if(std::begin(command_names), std::end(command_names),
                                  [&](const CommandName& c) { return c.name == name; });
  if (known == std::end(command_names)) throw usage("unknown command '" + name + "'");
  request.command = known->command;
  const bool takes_chart = request.command != Command::info;
  const bool simulate = request.command == Command::simulate;
  // Tracks that the options were given, separately from their values, so that a missing one can be
  // told from one that was set.
  bool style_given = false, chart_given = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument and moves the index past it, so the loop does not read the value
    // again as a path. The next argument is taken whatever it looks like, even when it begins with
    // "--".
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw usage(arg + " needs a value");
      return args[++i];
    };
    std::string error;
    // Each condition also asks whether the command takes the option. If not, the chain runs on to
    // the "does not take" branch, which thus covers both unknown options and those of another
    // command.
    if (arg == "--style" && takes_chart) {
      const auto style = style_number(value(), error);
      if (!style) throw usage(error);
      request.style = *style;
      style_given = true;
    } else if (arg == "--chart" && takes_chart) {
      const auto chart = chart_number(value(), error);
      if (!chart) throw usage(error);
      request.chart_number = *chart;
      chart_given = true;
    } else if (arg == "--raw" && request.command == Command::stream) {
      request.raw = true;
    } else if (arg == "--fps" && simulate) {
      request.fps = option_number(arg, value());
      if (request.fps < 1 || request.fps > 1000) throw usage("--fps must lie between 1 and 1000");
    } else if (arg == "--speed" && simulate) {
      request.speed = option_number(arg, value());
      // Doubling turns the allowed half steps into whole numbers: 2.5 becomes 5 with remainder 0,
      // while 2.25 becomes 4.5 with remainder 0.5 and is refused.
      if (request.speed < 1 || request.speed > 8 || std::fmod(request.speed * 2, 1) != 0)
        throw usage("--speed must be 1 to 8 in steps of 0.5");
    } else if (arg == "--judge" && simulate) {
      const std::string& judge = value();
      if (judge != "normal" && judge != "hard") throw usage("--judge must be normal or hard, not '" + judge + "'");
      request.hard_judge = judge == "hard";
    } else if (arg == "--mode" && simulate) {
      const std::string& mode = value();
      if (mode != "landscape" && mode != "portrait")
        throw usage("--mode must be landscape or portrait, not '" + mode + "'");
      request.portrait = mode == "portrait";
    } else if (arg == "--frames" && simulate) {
      const std::string& frames = value();
      // At most nine digits are let through, so the largest value, 999999999, fits a 32-bit long
      // and the conversion below cannot overflow.
      if (frames.empty() || frames.size() > 9 || frames.find_first_not_of("0123456789") != std::string::npos)
        throw usage("--frames must be a number of frames, not '" + frames + "'");
      request.frames = std::stol(frames);
    } else if (arg == "--trace" && simulate) {
      request.trace = true;
    } else if (arg == "--autoplay" && simulate) {
      request.autoplay = true;
    } else if (arg.starts_with("--")) {
      throw usage(name + " does not take " + arg);
    } else {
      // An argument with a single dash, such as "-x", also lands here and is treated as a path.
      request.paths.push_back(arg);
    }
  }
  if (request.paths.empty()) throw usage(name + " needs the path of an .ssc or .sm file");
  if (takes_chart && (!style_given || !chart_given)) throw usage(name + " needs --style single|double and --chart K");
  return request;
}

// Finds the reason after a read has already failed. The folder and the missing file are ruled out
// first, and what remains is reported as a permission or read error.
std::string read_failure(const std::string& path) {
  if (engine::directory_exists(path)) return "cannot read it: it is a folder";
  if (!engine::file_exists(path)) return "cannot read it: no such file";
  return "cannot read it: permission denied or read error";
}

// One file: its result on `out`, or its failure on `err`; its exit status.
int run_file(const Request& request, const std::string& path, bool labelled, const PlayCommands& play,
             std::ostream& out, std::ostream& err) {
  const FileOutput output{out, err, path, labelled};
  try {
    const auto stored = engine::read_file(path);
    if (!stored) throw Failure{exit_usage, read_failure(path)};
    // Handled before a chart is looked up, because this command has no style or number and has to
    // work for a song without playable charts.
    if (request.command == Command::info) {
      run_info(path, *stored, output);
      return exit_ok;
    }
    const ChartFile chart = find_chart(request, path, *stored);
    switch (request.command) {
      case Command::timing: run_timing(request, chart, output); break;
      case Command::stream: run_stream(request, chart, output); break;
      // The play functions are called without a check here: run_chart_tool has already refused the
      // command when either of them is missing.
      case Command::blocks: play.blocks(request, chart, output); break;
      case Command::simulate: play.simulate(request, chart, output); break;
      // Returned above, so never reached; the case keeps the switch naming each command.
      case Command::info: break;
    }
    return exit_ok;
  } catch (const Failure& failure) {
    err << "pellomira-chart: " << path << ": " << failure.message << '\n';
    return failure.status;
  } catch (const std::exception& error) {  // out of memory on a monstrous file
    err << "pellomira-chart: " << path << ": cannot read the chart: " << error.what() << '\n';
    return exit_usage;
  }
}

}  // namespace

bool plays_chart(std::string_view command) { return command == "blocks" || command == "simulate"; }

// The label is printed just for a run over several files, so a single file's stream can be used as
// it comes.
void FileOutput::file_line() const {
  if (labelled) out << "file: " << path << '\n';
}

void FileOutput::line(const std::string& text) const { out << text << '\n'; }

// Goes to the error stream and leaves the exit status alone; a problem that should fail the file
// has to be thrown as a Failure.
void FileOutput::note(const std::string& text) const { err << "pellomira-chart: " << path << ": " << text << '\n'; }

// Looks the chart up in the converted text and returns that same text with the locator, since the
// locator's character counts hold for no other text. The stored bytes are kept beside it. A style
// and number without a chart end in a Failure whose message is made from the song's header.
ChartFile find_chart(const Request& request, const std::string& path, const std::string& stored) {
  ChartFile chart{stored, song_file_text(stored, path), {}};
  // No digest is worked out here, as the header serves to find the chart and does not leave this
  // function.
  const SongHeader song = read_song_header(chart.text, path, "");
  const auto locator = chart_locator(song, request.style, request.chart_number);
  if (!locator) throw Failure{exit_usage, missing_chart_message(song, request.style, request.chart_number)};
  chart.locator = *locator;
  return chart;
}

// Checks the two stages in the order play needs them: loading first, then aligning the scrolls,
// and the first refusal is the one reported. An empty text means that neither stage refuses. The
// chart is loaded afresh, so a caller may already have moved its own stream away.
std::string refusal_of(const ChartFile& chart, int style) {
  LoadedChart loaded = load_chart(chart.text, chart.locator, style);
  if (!loaded.refusal.empty()) return "the game refuses this chart: " + loaded.refusal;
  const AlignedStream aligned = align_scrolls(std::move(loaded.raw_stream), loaded.lists.scrolls);
  if (!aligned.refusal.empty()) return "the game refuses this chart: " + aligned.refusal;
  return "";
}

// The error text is set only when nothing is returned; on success it is left as it was.
std::optional<int> style_number(const std::string& style, std::string& error) {
  if (style == "single") return 1;
  if (style == "double") return 2;
  error = "--style must be single or double, not '" + style + "'";
  return std::nullopt;
}

// The digits are checked first because std::stoul alone would accept a sign, leading blanks or
// trailing letters. Nine digits fit a 32-bit unsigned long, so the conversion does not throw.
std::optional<std::size_t> chart_number(const std::string& text, std::string& error) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    error = "--chart must be a chart number from 0, not '" + text + "'";
    return std::nullopt;
  }
  return std::stoul(text);
}

int run_chart_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const PlayCommands& play) {
  // Help is recognised as the first argument only; after a command, "--help" is refused like
  // another unknown option.
  if (!args.empty() && (args.front() == "--help" || args.front() == "-h" || args.front() == "help")) {
    out << help_text;
    return exit_ok;
  }
  Request request;
  try {
    if (args.empty()) throw usage("no command given");
    request = parse(args);
    // Asked before the first file is read, so a program without the play code gives one message
    // instead of one per file.
    if (plays_chart(args.front()) && !(play.blocks && play.simulate))
      throw Failure{exit_usage, args.front() + " needs the game's play code, which this program lacks"};
  } catch (const Failure& failure) {
    err << "pellomira-chart: " << failure.message << '\n';
    return failure.status;
  }
  int status = exit_ok;
  const bool labelled = request.paths.size() > 1;
  // Files run in the order given, and a failure does not end the loop. With statuses 0, 3 and 2
  // the result is 3.
  for (const std::string& path : request.paths)
    status = std::max(status, run_file(request, path, labelled, play, out, err));
  return status;
}

}  // namespace chart::tool

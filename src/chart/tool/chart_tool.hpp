#pragma once
// The chart tool `pellomira-chart`: shows chart authors what the game reads from an .ssc or
// .sm file. Its output is a contract that scripts read; see the tool's --help.
//
// One command line and one set of exit statuses for every command. `info`, `timing` and
// `stream` run here, on the chart code alone; `blocks` and `simulate` need the rules of
// play (a layer above), which the program hands in as a PlayCommands.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace chart::tool {

// Exit statuses: 0 done, 2 usage error / unreadable file / no such chart, 3 a chart the game
// refuses to play. Over several files, the highest of theirs.
inline constexpr int exit_ok = 0;
inline constexpr int exit_usage = 2;
inline constexpr int exit_refused = 3;

enum class Command { info, timing, stream, blocks, simulate };

// True for the commands that run the rules of play (blocks, simulate).
bool plays_chart(std::string_view command);

struct Request {
  Command command = Command::info;
  std::vector<std::string> paths;
  int style = 1;  // 1 single, 2 double
  std::size_t chart_number = 0;
  bool raw = false;  // stream --raw
  // simulate
  double fps = 60, speed = 1;
  bool hard_judge = false, portrait = false, trace = false, autoplay = false;
  std::optional<long> frames;
};

// Ends one file's run (or the whole command line, for a usage error) with a message and
// an exit status.
struct Failure {
  int status;
  std::string message;
};

// Where one file's result goes. With several files each result says which file it is: a
// JSON result carries "file" as its first key, a result of several lines is preceded by a
// line "file: PATH".
struct FileOutput {
  std::ostream& out;
  std::ostream& err;
  const std::string& path;
  bool labelled;

  void file_line() const;
  // Prints the JSON on one line; bytes that are not UTF-8 become U+FFFD.
  template <class Json>
  void json(const Json& result) const {
    if (!labelled) return line(result.dump(-1, ' ', false, Json::error_handler_t::replace));
    Json with_file;
    with_file["file"] = path;
    with_file.update(result);
    line(with_file.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  void line(const std::string& text) const;
  // A note that does not fail the file ("the game refuses this chart: ...").
  void note(const std::string& text) const;
};

// The song file's header and text as the game reads it (an .sm file in its .ssc form), and
// the requested chart's locator; a Failure when the file has no such chart.
struct ChartFile {
  std::string_view stored;  // the file's bytes, for the length of the run
  std::string text;
  std::string locator;
};
ChartFile find_chart(const Request& request, const std::string& path, const std::string& stored);

// Why the game refuses the chart, in the tool's wording; empty when it plays it.
std::string refusal_of(const ChartFile& chart, int style);

// blocks and simulate for one file; throw Failure to fail it.
using PlayCommand = std::function<void(const Request&, const ChartFile&, const FileOutput&)>;
struct PlayCommands {
  PlayCommand blocks, simulate;
};

// The values of --style and --chart as the game numbers them (style 1 single, 2
// double; charts from 0); nothing for a value that is neither, with the message to show.
std::optional<int> style_number(const std::string& style, std::string& error);
std::optional<std::size_t> chart_number(const std::string& text, std::string& error);

// Runs the command line (`args` without the program name) over every file it names.
// Without play commands, blocks and simulate are usage errors.
int run_chart_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const PlayCommands& play = {});

}  // namespace chart::tool

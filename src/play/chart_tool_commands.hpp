#pragma once
// The chart tool's commands that run the game's own play code on the headless host:
//   blocks FILE --style S --chart K
//   simulate FILE --style S --chart K [--fps F] [--judge normal|hard] [--speed X]
//            [--mode landscape|portrait] [--frames N] [--trace] [--autoplay]
// Output and exit statuses as the chart tool's contract gives them (0 done, 2 usage error,
// unreadable file or no such chart, 3 a chart the game refuses).
#include <ostream>
#include <string>
#include <vector>

namespace play {

// True for the commands run here.
bool is_play_tool_command(const std::string& command);

// `args` are the tool's arguments without the program name, the command first.
int run_play_tool_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace play

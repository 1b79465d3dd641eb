#pragma once
// The chart tool with the game's play code: its blocks and simulate commands run the play
// screen's objects on the headless host. The command line, the messages and the exit
// statuses are the chart tool's (chart/tool/chart_tool.hpp); every other command runs as
// there.
#include <ostream>
#include <string>
#include <vector>

namespace play {

// `args` are the tool's arguments without the program name, the command first.
int run_play_tool_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace play

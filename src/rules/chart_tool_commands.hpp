#pragma once
// The chart tool's blocks and simulate commands, run on the rules of play alone: blocks
// prints the play's track as built from the stream, simulate plays the chart frame by frame
// (with the bot for --autoplay). The command line, the messages and the exit statuses are
// the chart tool's (chart/tool/chart_tool.hpp).
#include "chart/tool/chart_tool.hpp"

namespace rules {

chart::tool::PlayCommands chart_tool_commands();

}  // namespace rules

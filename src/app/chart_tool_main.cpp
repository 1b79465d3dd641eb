// pellomira-chart: the chart inspector for chart authors (see --help). The commands that
// play a chart (blocks, simulate) run the game's own play code on the headless host.
#include <iostream>
#include <string>
#include <vector>

#include "chart/tool/chart_tool.hpp"
#include "play/chart_tool_commands.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && play::is_play_tool_command(args.front())) return play::run_play_tool_command(args, std::cout, std::cerr);
  return chart::tool::run_chart_tool(args, std::cout, std::cerr);
}

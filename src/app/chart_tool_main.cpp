// pellomira-chart: the chart inspector for chart authors (see --help). It links the chart
// code and the rules of play alone, so that it starts as fast as a small tool should, over
// one file or a whole library; blocks and simulate run the game's own rules of play.
#include <iostream>
#include <string>
#include <vector>

#include "chart/tool/chart_tool.hpp"
#include "rules/chart_tool_commands.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::ios::sync_with_stdio(false);
  return chart::tool::run_chart_tool(args, std::cout, std::cerr, rules::chart_tool_commands());
}

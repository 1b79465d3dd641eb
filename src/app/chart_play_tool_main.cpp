// pellomira-chart-play: the chart tool with the game's play code, which pellomira-chart
// runs for blocks and simulate. It takes the same command line as pellomira-chart.
#include <iostream>
#include <string>
#include <vector>

#include "play/chart_tool_commands.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::ios::sync_with_stdio(false);
  return play::run_play_tool_command(args, std::cout, std::cerr);
}

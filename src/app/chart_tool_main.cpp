// pellomira-chart: the chart inspector for chart authors (see --help).
#include <iostream>
#include <string>
#include <vector>

#include "chart/tool/chart_tool.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return chart::tool::run_chart_tool(args, std::cout, std::cerr);
}

// pellomira-chart: the chart inspector for chart authors (see --help). It links the chart
// code alone, so that info, timing and stream start as fast as a small tool should, over
// one file or a whole library. blocks and simulate run the game's own play code: for them
// the tool hands its command line to pellomira-chart-play, installed beside it, which
// links the whole game (and loads what the game loads).
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "chart/tool/chart_tool.hpp"

namespace {

constexpr const char* play_tool_name = "pellomira-chart-play";

int run_play_tool(char** argv) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string play_tool = (self.parent_path() / play_tool_name).string();
  if (!error) ::execv(play_tool.c_str(), argv);
  const std::string reason = error ? error.message() : std::strerror(errno);
  std::cerr << "pellomira-chart: " << argv[1] << " needs " << play_tool << ", which cannot be started: " << reason
            << '\n';
  return chart::tool::exit_usage;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && chart::tool::plays_chart(args.front())) return run_play_tool(argv);
  std::ios::sync_with_stdio(false);
  return chart::tool::run_chart_tool(args, std::cout, std::cerr);
}

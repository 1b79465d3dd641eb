#pragma once
// The chart tool `pellomira-chart`: shows chart authors what the game reads from an .ssc
// file. Its output is a contract that scripts read; see the tool's --help.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace chart::tool {

// Exit statuses: 0 done, 2 usage error / unreadable file / no such chart, 3 a chart the game
// refuses to play.
inline constexpr int exit_ok = 0;
inline constexpr int exit_usage = 2;
inline constexpr int exit_refused = 3;

// The values of --style and --chart as the game numbers them (select_type 1 single, 2
// double; charts from 0); nothing for a value that is neither, with the message to show.
std::optional<int> style_number(const std::string& style, std::string& error);
std::optional<std::size_t> chart_number(const std::string& text, std::string& error);

// Runs one command; `args` are the command line without the program name.
int run_chart_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace chart::tool

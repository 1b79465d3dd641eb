#pragma once
// Tab-separated tables with a header line, as the role tables of the game's content are
// written: '#' lines are comments, blank lines are skipped, a trailing tab is an empty last
// cell, and CR LF line ends read like LF.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  // The cell of `row` under the header `column`; empty when the row is short or the
  // column unknown.
  std::string cell(const std::vector<std::string>& row, const std::string& column) const;
};

// The table in `text`.
Table parse_table(std::string_view text);
// Nothing when the file cannot be read.
std::optional<Table> read_table(const std::string& path);

}  // namespace engine

/*
 * Splits text into lines and lines into cells at tabs; the first line that is neither blank nor a
 * comment becomes the header and the later ones become rows. Rows may be shorter or longer than
 * the header.
 */
#include "engine/core/table.hpp"

#include <fstream>
#include <sstream>

namespace engine {

std::string Table::cell(const std::vector<std::string>& row, const std::string& column) const {
  for (size_t i = 0; i < header.size() && i < row.size(); ++i) {
    // With duplicate column names the first one wins.
    if (header[i] == column) return row[i];
  }
  return {};
}

Table parse_table(std::string_view text) {
  Table table;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    // getline gives no cell after a final tab: "a\t" would yield just "a".
    if (line.back() == '\t') cells.push_back("");
    if (table.header.empty()) {
      table.header = std::move(cells);
    } else {
      table.rows.push_back(std::move(cells));
    }
  }
  return table;
}

std::optional<Table> read_table(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return parse_table(text.str());
}

}  // namespace engine

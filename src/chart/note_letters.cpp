#include "chart/note_letters.hpp"

#include <vector>

#include "engine/core/utf8.hpp"

namespace chart {
namespace {

// Rows 1, 2, 3, M; columns vanish, vanish fake, sudden, sudden fake, hidden, hidden fake,
// normal fake. A normal fake tap has no letter of its own: it is the fake tap "F".
constexpr std::string_view letter_table[4] = {"ADJKS0F", "BELNT0W", "CGOPU0X", "HIQRV0Y"};
constexpr std::string_view note_types = "123M";

}  // namespace

char brace_group_letter(std::string_view type, std::string_view appearance, std::string_view fake) {
  const std::size_t row = type.size() == 1 ? note_types.find(type[0]) : std::string_view::npos;
  if (row == std::string_view::npos) return '0';
  const bool is_fake = fake == "1";
  if (!is_fake && fake != "0") return '0';
  int column = -1;
  if (appearance == "v") column = 0;
  if (appearance == "s") column = 2;
  if (appearance == "h") column = 4;
  if (appearance == "n") {
    if (!is_fake) return note_types[row];
    column = 6;
  }
  if (column < 0) return '0';
  return letter_table[row][column + (is_fake && column < 6 ? 1 : 0)];
}

std::string appearance_letters_of(std::string_view row) {
  const bool has_cr = !row.empty() && row.back() == '\r';
  if (has_cr) row.remove_suffix(1);
  std::string out;
  out.reserve(row.size() + 1);
  std::size_t at = 0;
  while (at < row.size()) {
    const std::size_t open = row.find('{', at);
    out.append(row.substr(at, open - at));
    if (open == std::string_view::npos) break;
    const std::size_t close = row.find('}', open + 1);
    if (close == std::string_view::npos) {
      out += '0';
      break;
    }
    // The first, third and fifth characters (not bytes) of the group's text.
    const std::string_view inside = row.substr(open + 1, close - open - 1);
    std::string_view chars[5];
    for (std::size_t k = 0, pos = 0; k < 5 && pos < inside.size(); ++k) {
      const std::size_t bytes = engine::utf8_char_bytes(inside, pos);
      chars[k] = inside.substr(pos, bytes);
      pos += bytes;
    }
    out += brace_group_letter(chars[0], chars[2], chars[4]);
    at = close + 1;
  }
  if (has_cr) out += '\r';
  return out;
}

void clear_appearance_letters(std::string& row) {
  for (char& c : row) {
    switch (c) {
      case 'B':
      case 'L': c = '2'; break;
      case 'C':
      case 'O': c = '3'; break;
      case 'E':
      case 'N':
      case 'W':
      case 'G':
      case 'P':
      case 'X': c = '0'; break;
      default: break;
    }
  }
}

}  // namespace chart

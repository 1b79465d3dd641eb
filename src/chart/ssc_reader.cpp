/*
 * Loads a song file as text and cuts it up by plain searching, without building any parsed form.
 * The path given to read_file decides whether the bytes are converted first, so later lookups see
 * .ssc text for both formats. The single and the repeated lookup share the same tag spelling and
 * the same rule for where a value ends.
 */
#include "chart/ssc_reader.hpp"

#include "chart/sm_conversion.hpp"
#include "chart/text_conventions.hpp"
#include "engine/core/files.hpp"
#include "engine/core/ini.hpp"

namespace chart {
namespace {

// The closing colon is part of the search, so a key does not match a longer tag that merely begins
// with it.
std::string tag_of(std::string_view key) {
  std::string tag;
  tag.reserve(key.size() + 2);
  tag += '#';
  tag += key;
  tag += ':';
  return tag;
}

// The value that starts at `begin`: up to the next ";", or empty without one.
std::string_view value_at(std::string_view text, std::size_t begin) {
  const std::size_t end = text.find(';', begin);
  if (end == std::string_view::npos) return {};
  return text.substr(begin, end - begin);
}

}  // namespace

std::string read_file(const std::string& path) {
  auto bytes = engine::read_file(path);
  return bytes ? song_file_text(std::move(*bytes), path) : std::string(undefined);
}

std::vector<std::string_view> split_string(std::string_view text, char delimiter) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(delimiter); at != std::string_view::npos; at = text.find(delimiter, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  // The tail counts as a piece only when it has text, which is why "a," gives one piece.
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<std::string_view> tag_value(std::string_view text, std::string_view key) {
  const std::string tag = tag_of(key);
  const std::size_t at = text.find(tag);
  if (at == std::string_view::npos) return std::nullopt;
  return value_at(text, at + tag.size());
}

std::vector<std::string> tag_values(std::string_view text, std::string_view key) {
  const std::string tag = tag_of(key);
  std::vector<std::string> values;
  // The search goes on right behind the "#" rather than behind the value, so a value without its
  // ";" does not hide the tags after it.
  for (std::size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + 1)) {
    std::string value(value_at(text, at + tag.size()));
    if (const std::size_t lf = value.find('\n'); lf != std::string::npos) value.erase(lf, 1);
    values.push_back(std::move(value));
  }
  return values;
}

double marker_value(std::string_view line) {
  const std::size_t colon = line.find(':');
  return engine::leading_number(colon == std::string_view::npos ? line : line.substr(colon + 1));
}

}  // namespace chart

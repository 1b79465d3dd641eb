/*
 * Turns INI text into sections and entries held in memory, answers lookups from them and writes
 * them back as text. Sections and entries both live in vectors, which keep the order, and a map
 * beside each vector gives the position of a name in it, so every insertion or removal has to
 * change both together. Loading goes through the parser, which fills the store by the same
 * find-or-create and set steps that the write methods use; saving builds the text anew from the
 * entries. Numbers are stored as text and converted at each read.
 */
#include "engine/core/ini.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/core/number_text.hpp"

namespace engine {
namespace {

// A carriage return counts as a blank: files edited on other systems may end their lines
// with one or more of them, and none of them belongs to a value.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result is a view into the caller's text, so it lives no longer than that text does.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The length test keeps a lone quote mark from counting as both its opening and its closing quote.
bool is_quoted(std::string_view value) { return value.size() >= 2 && value.front() == '"' && value.back() == '"'; }

// Blanks outside the quotes go, those inside stay, and only one pair of quotes is taken off, which
// undoes what value_for_file adds.
std::string value_from_file(std::string_view raw) {
  const std::string_view value = trim(raw);
  if (is_quoted(value)) return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

// A value already wrapped in quotes gets a second pair, because reading strips one: "x" is written
// as ""x"" and comes back as "x" with its own quotes.
std::string value_for_file(const std::string& value) {
  const bool needs_quotes = !value.empty() && (is_blank(value.front()) || is_blank(value.back()) || is_quoted(value));
  return needs_quotes ? "\"" + value + "\"" : value;
}

// A line break inside a value would make the parser see the rest as a line of its own. Each
// character is replaced singly, so a carriage return with a line feed becomes two spaces.
std::string single_line(std::string_view value) {
  std::string line(value);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

}  // namespace

double leading_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  // The sign is stepped over and kept apart, so the span given to read_number holds only digits
  // and at most one point.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t start = i;
  const auto digits = [&] {
    size_t count = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++count;
    return count;
  };
  const size_t whole_digits = digits();
  // Tells the two out-of-range cases apart further down: with a whole digit other than 0 the
  // number is too large, without one it is too close to zero and becomes 0.
  const bool nonzero_whole_digit = text.substr(start, whole_digits).find_first_not_of('0') != std::string_view::npos;
  size_t count = whole_digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    count += digits();
  }
  // Digits on either side of the point are enough: ".25" counts 0 + 2 and goes on, while "-" and
  // "." count none and give 0.
  if (count == 0) return 0;
  const std::string_view number = text.substr(start, i - start);
  double value = 0;
  const NumberRead result = read_number(number.data(), number.data() + number.size(), value);
  if (result.error == std::errc::result_out_of_range) {
    // Too large for a double: the largest one, so nothing downstream meets an infinity.
    value = nonzero_whole_digit ? std::numeric_limits<double>::max() : 0.0;
  } else if (result.error != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

std::string number_text(double value) {
  // Shortest fixed notation: whole numbers come out without a decimal point and every
  // other number with just the digits it needs to read back exactly; never an exponent,
  // which leading_number would not read. Infinity and "not a number" would read back as
  // 0 anyway, so they are stored as that.
  if (!std::isfinite(value)) return "0";
  return shortest_fixed(value);
}

const IniFile::Entry* IniFile::Section::find(std::string_view key) const {
  const auto found = index.find(key);
  return found == index.end() ? nullptr : &entries[found->second];
}

// An existing key keeps its place in the order and only its value changes.
void IniFile::Section::set(std::string_view key, std::string value) {
  const auto found = index.find(key);
  if (found != index.end()) {
    entries[found->second].value = std::move(value);
    return;
  }
  // The size before push_back is the position the new entry is about to take, so the index has to
  // be filled first.
  index.emplace(std::string(key), entries.size());
  entries.push_back({std::string(key), std::move(value)});
}

IniFile IniFile::load(const std::string& path) {
  std::optional<std::string> text = read_file(path);
  // A missing file passes silently; only one that exists but cannot be read is logged.
  if (!text && file_exists(path)) {
    log_line("ini: cannot read " + path + "; every value takes its default");
  }
  IniFile file = parse(text.value_or(""));
  file.path_ = path;
  return file;
}

IniFile IniFile::parse(std::string_view text) {
  IniFile file;
  Section* section = nullptr;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // The last line may have no line feed: for "a=1" the end is 3, and removing 4 characters would
    // go past the text, so the count is held to 3.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    // Byte-order marks belong to no name: the file's own, one an editor added to it again,
    // or those of files joined into one.
    while (line.starts_with("\xEF\xBB\xBF")) line = trim(line.substr(3));
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.rfind(']');
      // Without a closing bracket the rest of the line is the name. The last bracket counts, so
      // "[a]b]" names the section "a]b".
      const std::string_view name = trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      section = &file.section_for_writing(name);
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, equals));
    if (key.empty()) continue;
    if (!section) section = &file.section_for_writing("");
    // A key listed twice keeps its first value, as a reader of the file would expect.
    if (!section->find(key)) section->set(key, value_from_file(line.substr(equals + 1)));
  }
  return file;
}

const IniFile::Section* IniFile::find_section(std::string_view name) const {
  const auto found = section_index_.find(name);
  return found == section_index_.end() ? nullptr : &sections_[found->second];
}

IniFile::Section* IniFile::find_section(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).find_section(name));
}

// Adding a section may move the others in memory, so a section pointer obtained earlier must not
// be used after this call; the parser takes a new one at each heading.
IniFile::Section& IniFile::section_for_writing(std::string_view name) {
  if (Section* found = find_section(name)) return *found;
  section_index_.emplace(std::string(name), sections_.size());
  sections_.push_back({std::string(name), {}, {}});
  return sections_.back();
}

std::string IniFile::read_string(std::string_view section, std::string_view key, std::string_view fallback) const {
  const Section* found = find_section(section);
  const Entry* entry = found ? found->find(key) : nullptr;
  return entry ? entry->value : std::string(fallback);
}

double IniFile::read_real(std::string_view section, std::string_view key, double fallback) const {
  const Section* found = find_section(section);
  const Entry* entry = found ? found->find(key) : nullptr;
  return entry ? leading_number(entry->value) : fallback;
}

double IniFile::read_number(std::string_view section, std::string_view key, double fallback, double lowest,
                            double highest) const {
  const double value = read_real(section, key, fallback);
  // The fallback is held to the limits too, unless it is NaN, which is returned as it is.
  return std::isnan(value) ? fallback : std::clamp(value, lowest, highest);
}

int IniFile::read_int(std::string_view section, std::string_view key, int fallback, int lowest, int highest) const {
  return static_cast<int>(read_number(section, key, fallback, lowest, highest));
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
  section_for_writing(section).set(key, single_line(value));
}

void IniFile::write_real(std::string_view section, std::string_view key, double value) {
  section_for_writing(section).set(key, number_text(value));
}

bool IniFile::delete_key(std::string_view section, std::string_view key) {
  Section* found = find_section(section);
  if (!found) return false;
  const auto position = found->index.find(key);
  if (position == found->index.end()) return false;
  // The position is copied before the index entry that holds it is erased. The entries behind it
  // then move up: with a, b, c at 0, 1, 2, removing b leaves c at 1.
  const size_t removed = position->second;
  found->entries.erase(found->entries.begin() + static_cast<std::ptrdiff_t>(removed));
  found->index.erase(position);
  for (auto& [name, at] : found->index) {
    if (at > removed) --at;
  }
  return true;
}

bool IniFile::delete_section(std::string_view section) {
  const Section* found = find_section(section);
  if (!found) return false;
  sections_.erase(sections_.begin() + (found - sections_.data()));
  // Positions after the removed section move down by one.
  section_index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) section_index_.emplace(sections_[i].name, i);
  return true;
}

bool IniFile::section_exists(std::string_view section) const { return find_section(section) != nullptr; }

bool IniFile::key_exists(std::string_view section, std::string_view key) const {
  const Section* found = find_section(section);
  return found && found->find(key);
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* found = find_section(section))
    for (const Entry& e : found->entries) names.push_back(e.key);
  return names;
}

std::string IniFile::text() const {
  std::string text;
  for (const Section& section : sections_) {
    if (!text.empty()) text += '\n';
    // Keys that stood before any section heading go back there, at the very top.
    if (!section.name.empty() || &section != &sections_.front()) {
      // A nameless section that is not the first gets the heading "[]", which the parser reads as
      // the empty name again; without it, its keys would fall to the section before.
      text += "[" + section.name + "]\n";
    }
    for (const Entry& entry : section.entries) {
      text += entry.key + "=" + value_for_file(entry.value) + "\n";
    }
  }
  return text;
}

bool IniFile::save() const {
  if (path_.empty()) {
    log_line("ini: a store read from text has no file to be saved to");
    return false;
  }
  return write_file_atomic(path_, text());
}

}  // namespace engine

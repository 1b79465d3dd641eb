/*
 * Turns the text of a pack table into a list of tunes sorted by code, keeping the rows that pass
 * its checks and describing the others in a list of problems. The small helpers normalise and
 * check single fields, and the parser applies them row by row. The table built into the program
 * goes through the same parser once, on first use, and its problems go to the log.
 */
#include "game/original_tunes.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/core/table.hpp"

// The text of content/packs.tsv as it was when the build was configured (or no table).
#include "game/released_packs.inc"

namespace game {
namespace {

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, so each char is made unsigned first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Capital letters fail here, so the parser lowers the digests before this check.
bool is_digest(const std::string& text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A file name or an extension taken from the table: only the extension counts.
std::string extension_of(const std::string& field) {
  // "song.v2.mp3" gives ".mp3", and a bare "mp3" gets its dot added.
  size_t dot = field.rfind('.');
  return dot == std::string::npos ? "." + field : field.substr(dot);
}

// A title names files inside the pack folder: it must stay a plain file name.
bool safe_title(const std::string& title) {
  return !title.empty() && title != "." && title != ".." && title.find('/') == std::string::npos &&
         title.find('\\') == std::string::npos && title.find('\0') == std::string::npos;
}

}  // namespace

std::string default_music_ext(std::string_view code) {
  return code == "PM003" || code == "PM005" || code == "PM006" ? ".mp3" : ".ogg";
}

std::vector<OriginalTune> parse_pack_table(std::string_view tsv, std::vector<std::string>& problems) {
  std::vector<OriginalTune> tunes;
  const engine::Table table = engine::parse_table(tsv);
  const auto has = [&](const char* column) {
    return std::find(table.header.begin(), table.header.end(), column) != table.header.end();
  };
  // The first missing column ends the parse with an empty list, before a row is read.
  for (const char* column : {"code", "title", "chart_md5", "picture_md5", "music_md5"}) {
    if (!has(column)) {
      problems.push_back(std::string("pack table: the header line has no column ") + column);
      return tunes;
    }
  }
  size_t row_number = 0;
  for (const auto& row : table.rows) {
    // Rejected rows count too, so the number in a problem is the row's place below the header,
    // from 1.
    ++row_number;
    OriginalTune tune{table.cell(row, "code"),
                      table.cell(row, "title"),
                      "",
                      lower(table.cell(row, "chart_md5")),
                      lower(table.cell(row, "picture_md5")),
                      lower(table.cell(row, "music_md5"))};
    // The music's file name (or just its extension) is optional: a pack's default otherwise.
    const std::string music_file = table.cell(row, "music_file");
    tune.music_ext = music_file.empty() ? default_music_ext(tune.code) : extension_of(music_file);
    const std::string where = "pack table row " + std::to_string(row_number);
    // The code names the pack's folder, so it must pass the same check as the title. Names are
    // checked before digests, and a row reports one problem at most.
    if (tune.code.empty() || !safe_title(tune.code) || !safe_title(tune.title)) {
      problems.push_back(where + ": a code and a title that are plain file names are needed");
    } else if (!is_digest(tune.chart_md5) || !is_digest(tune.picture_md5) || !is_digest(tune.music_md5)) {
      problems.push_back(where + ": the digests must be 32 hexadecimal digits");
    } else {
      tunes.push_back(std::move(tune));
    }
  }
  // Rows that share a code all stay, in no fixed order among themselves.
  std::sort(tunes.begin(), tunes.end(), [](const OriginalTune& a, const OriginalTune& b) { return a.code < b.code; });
  return tunes;
}

const std::vector<OriginalTune>& released_tunes() {
  // A function's static is initialised once, even with several threads, so the problems are logged
  // once and the returned reference stays valid.
  static const std::vector<OriginalTune> tunes = [] {
    std::vector<std::string> problems;
    std::vector<OriginalTune> parsed = parse_pack_table(released_packs_tsv, problems);
    for (const std::string& p : problems) engine::log_line("library: " + p);
    return parsed;
  }();
  return tunes;
}

}  // namespace game

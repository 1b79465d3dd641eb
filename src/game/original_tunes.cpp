#include "game/original_tunes.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "engine/core/log.hpp"

// The text of content/packs.tsv as it was when the build was configured (or no table).
#if __has_include("game/released_packs.inc")
#include "game/released_packs.inc"
#else
namespace game {
constexpr bool released_packs_built = false;
constexpr std::string_view released_packs_tsv;
}  // namespace game
#endif

namespace game {
namespace {

std::vector<std::string> split_tabs(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    fields.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.find(w) != std::string::npos; });
}

bool is_digest(const std::string& text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// A digest column is named after what it digests; where a file-name column of the same
// kind exists too, the one that says md5 (or digest) wins.
std::optional<size_t> digest_column(const std::vector<std::string>& names, std::initializer_list<const char*> kind) {
  std::optional<size_t> plain;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!contains_any(names[i], kind)) continue;
    if (contains_any(names[i], {"md5", "digest", "hash"})) return i;
    if (!plain && !contains_any(names[i], {"file", "ext", "name"})) plain = i;
  }
  return plain;
}

std::optional<size_t> column(const std::vector<std::string>& names, std::initializer_list<const char*> words) {
  for (size_t i = 0; i < names.size(); ++i)
    if (contains_any(names[i], words)) return i;
  return std::nullopt;
}

// A file name or an extension taken from the table: only the extension counts.
std::string extension_of(const std::string& field) {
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
  std::vector<std::string> names;
  std::optional<size_t> code, title, chart, picture, music, music_name;
  size_t line_number = 0, start = 0;
  while (start < tsv.size()) {
    size_t end = tsv.find('\n', start);
    std::string_view line = tsv.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? tsv.size() : end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> fields = split_tabs(line);
    if (names.empty()) {
      for (const std::string& f : fields) names.push_back(lower(f));
      code = column(names, {"code", "pack"});
      title = column(names, {"title", "name"});
      chart = digest_column(names, {"chart", "ssc"});
      picture = digest_column(names, {"picture", "png", "image", "banner"});
      music = digest_column(names, {"music", "audio", "song"});
      for (size_t i = 0; i < names.size(); ++i)
        if (i != music && contains_any(names[i], {"music", "audio"}) && contains_any(names[i], {"file", "ext"})) music_name = i;
      if (!code || !title || !chart || !picture || !music) {
        problems.push_back("pack table: the header line must name the code, title, chart, picture and music columns");
        return tunes;
      }
      continue;
    }
    auto field = [&](std::optional<size_t> i) { return *i < fields.size() ? fields[*i] : std::string(); };
    OriginalTune tune{field(code), field(title), "", lower(field(chart)), lower(field(picture)), lower(field(music))};
    tune.music_ext = music_name && !field(music_name).empty() ? extension_of(field(music_name)) : default_music_ext(tune.code);
    const std::string where = "pack table line " + std::to_string(line_number);
    if (tune.code.empty() || !safe_title(tune.code) || !safe_title(tune.title)) {
      problems.push_back(where + ": a code and a title that are plain file names are needed");
    } else if (!is_digest(tune.chart_md5) || !is_digest(tune.picture_md5) || !is_digest(tune.music_md5)) {
      problems.push_back(where + ": the digests must be 32 hexadecimal digits");
    } else {
      tunes.push_back(std::move(tune));
    }
  }
  std::sort(tunes.begin(), tunes.end(), [](const OriginalTune& a, const OriginalTune& b) { return a.code < b.code; });
  return tunes;
}

const std::vector<OriginalTune>& released_tunes() {
  static const std::vector<OriginalTune> tunes = [] {
    if (!released_packs_built) {
      engine::log_line("library: this build has no table of the original tunes (content/packs.tsv was missing when it was "
                       "configured); the packs cannot be checked");
      return std::vector<OriginalTune>{};
    }
    std::vector<std::string> problems;
    std::vector<OriginalTune> parsed = parse_pack_table(released_packs_tsv, problems);
    for (const std::string& p : problems) engine::log_line("library: " + p);
    return parsed;
  }();
  return tunes;
}

}  // namespace game

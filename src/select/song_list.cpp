/*
 * Decides which songs the wheel shows and in what order. index() and index_added() keep one folded
 * text per song, at the song's own table number; shown() looks for the folded search words in
 * these texts, applies the player's filter and then sorts what is left. The texts must therefore
 * follow the table: index_added() is enough after songs were appended, while a table loaded anew
 * needs index().
 */
#include "select/song_list.hpp"

#include <algorithm>
#include <numeric>

#include "chart/text_conventions.hpp"
#include "engine/core/utf8.hpp"
#include "game/settings_file.hpp"

namespace selection {
namespace {

// The base letters of U+00C0 to U+017F, in order; '.' where there is none.
constexpr std::string_view latin_1_letters = "aaaaaaaceeeeiiii.nooooo.ouuuuy..aaaaaaaceeeeiiii.nooooo.ouuuuy.y";
// Looked up by code point minus 0x100, so each letter has to keep its place.
constexpr std::string_view latin_extended_a =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkklllllll"
    "lllnnnnnnnnnoooooooorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";

// Decodes the character at `at` (of `bytes` bytes); -1 for a byte that starts none.
long code_point(std::string_view text, std::size_t at, std::size_t bytes) {
  // The length must not reach past the end of the text. The cast keeps bytes above 0x7F from
  // turning negative before they are masked and shifted.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  switch (bytes) {
    case 2: return (long(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return (long(byte(0) & 0x0F) << 12) | (long(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return -1;
  }
}

// Folds the search like the song texts, then splits it at spaces. Runs of spaces give no empty
// words: " Big  beat" becomes "big" and "beat".
std::vector<std::string> words_of(std::string_view search) {
  std::vector<std::string> words;
  const std::string text = folded(search);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// A meter of 99 is left out, so it does not push a song to the end of the level order; without any
// other meter the result is 0.
double highest_meter(const std::vector<double>& meters) {
  double highest = 0;
  for (double m : meters)
    if (m != 99) highest = std::max(highest, m);
  return highest;
}

// A bound of 0 is no bound. One chart inside the range is enough, and a song without charts of the
// style fails even when no bound is set.
bool chart_in_range(const std::vector<double>& meters, const game::SongListChoice& c) {
  return std::any_of(meters.begin(), meters.end(), [&](double m) {
    return (c.lowest_level == 0 || m >= c.lowest_level) && (c.highest_level == 0 || m <= c.highest_level);
  });
}

bool passes(const game::Game& game, std::size_t song, const game::SongListChoice& c) {
  const chart::SongEntry& t = game.song_table.songs[song];
  const bool single = chart_in_range(t.single_meters, c), doubles = chart_in_range(t.double_meters, c);
  // The range applies to the charts of the chosen style. With Single and 10 to 15, a song with a
  // single 8 and a double 12 is left out; without a style it stays.
  if (c.style == game::StyleFilter::single        ? !single
      : c.style == game::StyleFilter::double_play ? !doubles
                                                  : !single && !doubles)
    return false;
  const game::SongRecord* record = game.player_songs.record(t.digest);
  const bool played = (record && record->plays > 0) || t.local_score > 0;
  if (c.unplayed_only && played) return false;
  // A song stays when its best grade has a higher rank number than the limit, so one that already
  // reached the limit's own grade drops out.
  if (!c.grade_below.empty() &&
      game::grade_rank(record ? record->best_grade : std::string()) <= game::grade_rank(c.grade_below))
    return false;
  const double bpm = t.bpm;
  if (c.lowest_bpm && bpm < c.lowest_bpm) return false;
  if (c.highest_bpm && bpm > c.highest_bpm) return false;
  return true;
}

}  // namespace

// Works through the text one character at a time. In "Élan" the first character is U+00C9, entry 9
// of the Latin-1 table, which gives "e"; the plain letters are only put in lower case.
std::string folded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t bytes = engine::utf8_char_bytes(text, at);
    const long c = code_point(text, at, bytes);
    char letter = '.';
    if (bytes == 1) {
      const char ascii = text[at];
      letter = ascii >= 'A' && ascii <= 'Z' ? char(ascii - 'A' + 'a') : ascii;
    } else if (c >= 0xC0 && c < 0xC0 + long(latin_1_letters.size())) {
      letter = latin_1_letters[static_cast<std::size_t>(c - 0xC0)];
    } else if (c >= 0x100 && c < 0x100 + long(latin_extended_a.size())) {
      letter = latin_extended_a[static_cast<std::size_t>(c - 0x100)];
    }
    // These characters stand for two letters, so they are handled before the single letter of the
    // table is used: "Straße" becomes "strasse".
    if (c == 0xDF) {
      out += "ss";
    } else if (c == 0xC6 || c == 0xE6) {
      out += "ae";
    } else if (c == 0x152 || c == 0x153) {
      out += "oe";
    } else if (bytes == 1 || letter != '.') {
      // A one-byte full stop is kept as itself; for longer characters the '.' means that the table
      // has no letter, and the bytes are copied unchanged.
      out += letter;
    } else {
      out.append(text.substr(at, bytes));
    }
    at += bytes;
  }
  return out;
}

void SongList::index(const chart::SongTable& table) {
  texts_.clear();
  index_added(table);
}

void SongList::index_added(const chart::SongTable& table) {
  // Starts at the first song without a text. The line feeds keep a word from matching across two
  // fields, and the artist order below finds its field by them.
  for (std::size_t n = texts_.size(); n < table.song_count(); ++n)
    texts_.push_back(folded(table.songs[n].title) + '\n' + folded(table.songs[n].artist) + '\n' +
                     folded(table.songs[n].credit));
}

std::vector<int> SongList::shown(const game::Game& game, std::string_view search) const {
  const std::vector<chart::SongEntry>& t = game.song_table.songs;
  const game::SongListChoice& c = game.settings.song_list;
  const std::vector<std::string> words = words_of(search);
  const bool filters = c.filters();
  std::vector<int> songs;
  songs.reserve(t.size());
  // Songs appended to the table but not yet indexed are left out.
  for (std::size_t n = 0; n < t.size() && n < texts_.size(); ++n) {
    const std::string& text = texts_[n];
    // Each word may be found in a different field; without words every song matches.
    if (!std::all_of(words.begin(), words.end(), [&](const std::string& w) { return text.find(w) != text.npos; }))
      continue;
    if (filters && !passes(game, n, c)) continue;
    songs.push_back(static_cast<int>(n));
  }
  // Descending order swaps the two operands instead of reversing the result, so songs with equal
  // keys keep the table's order.
  const auto by = [&](auto key, bool descending) {
    std::stable_sort(songs.begin(), songs.end(), [&](int a, int b) {
      return descending ? key(std::size_t(b)) < key(std::size_t(a)) : key(std::size_t(a)) < key(std::size_t(b));
    });
  };
  const auto record = [&](std::size_t n) { return game.player_songs.record(t[n].digest); };
  const auto level = [&](std::size_t n) {
    if (c.style == game::StyleFilter::double_play) return highest_meter(t[n].double_meters);
    if (c.style == game::StyleFilter::single) return highest_meter(t[n].single_meters);
    return std::max(highest_meter(t[n].single_meters), highest_meter(t[n].double_meters));
  };
  switch (c.order) {
    case game::SongOrder::folder: break;
    case game::SongOrder::title: by([&](std::size_t n) { return std::string_view(texts_[n]); }, false); break;
    // The key starts behind the first line feed, at the artist; equal artists are then ordered by
    // step author.
    case game::SongOrder::artist:
      by([&](std::size_t n) { return std::string_view(texts_[n]).substr(texts_[n].find('\n') + 1); }, false);
      break;
    case game::SongOrder::bpm: by([&](std::size_t n) { return t[n].bpm; }, false); break;
    case game::SongOrder::highest_level: by(level, false); break;
    // A song without a record counts as 0 plays and so goes behind the played ones.
    case game::SongOrder::most_played: by([&](std::size_t n) { return record(n) ? record(n)->plays : 0; }, true); break;
    case game::SongOrder::recently_played:
      by([&](std::size_t n) { return record(n) ? record(n)->last_played : std::int64_t{0}; }, true);
      break;
  }
  return songs;
}

std::string song_list_summary(const game::SongListChoice& c) {
  std::vector<std::string> parts;
  if (c.style == game::StyleFilter::single) parts.push_back("Single");
  if (c.style == game::StyleFilter::double_play) parts.push_back("Double");
  // Writes 10 and 15 as "level 10-15", 10 and 0 as "level 10+", 0 and 15 as "level up to 15", and
  // nothing when both are 0.
  const auto range = [](const char* what, int low, int high) -> std::string {
    if (!low && !high) return "";
    if (!high) return std::string(what) + " " + std::to_string(low) + "+";
    if (!low) return std::string(what) + " up to " + std::to_string(high);
    return std::string(what) + " " + std::to_string(low) + "-" + std::to_string(high);
  };
  if (auto levels = range("level", c.lowest_level, c.highest_level); !levels.empty()) parts.push_back(levels);
  if (c.unplayed_only) parts.push_back("not played");
  if (!c.grade_below.empty()) parts.push_back("below " + c.grade_below);
  if (auto bpm = range("BPM", c.lowest_bpm, c.highest_bpm); !bpm.empty()) parts.push_back(bpm);
  // Indexed by the number of the order, so the names have to stand in the enum's sequence.
  static constexpr const char* order_names[] = {"",         "by title",    "by artist",      "by BPM",
                                                "by level", "most played", "recently played"};
  if (c.order != game::SongOrder::folder) parts.push_back(order_names[static_cast<int>(c.order)]);
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
  return text;
}

}  // namespace selection

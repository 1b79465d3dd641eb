#include "library/cache_sections.hpp"

#include <algorithm>
#include <limits>

#include "chart/chart_identity.hpp"
#include "chart/chart_loading.hpp"
#include "chart/sm_conversion.hpp"
#include "engine/core/log.hpp"
#include "engine/core/md5.hpp"
#include "library/song_files.hpp"

namespace library {
namespace {

// More charts than any song has: a damaged count in the cache cannot make the reading
// run away.
constexpr double most_charts = 1000;
constexpr double max_song_seconds = 24 * 60 * 60;

// The keys of a song's section in ssc.cache in their order, each with the header field it
// holds and, for numbers, the value a missing key gives (a missing text reads as
// "undefined").
struct CacheKey {
  const char* key;
  std::string chart::SongHeader::*text = nullptr;
  double chart::SongHeader::*number = nullptr;
  double missing_number = 0;
  // A damaged cache may hold any number: one beyond what the game can use is held here.
  double lowest = -std::numeric_limits<double>::max(), highest = std::numeric_limits<double>::max();
};
using Header = chart::SongHeader;
const CacheKey cache_keys[] = {
    {"title", &Header::title},
    {"artist", &Header::artist},
    {"genre", &Header::genre},
    {"displaybpm", nullptr, &Header::bpm, 0},
    {"credit", &Header::credit},
    {"background", &Header::background},
    {"banner", &Header::banner},
    {"music", &Header::music},
    // Seconds into the music and long: never past any song.
    {"samplestart", nullptr, &Header::sample_start, 30, 0, max_song_seconds},
    {"samplelength", nullptr, &Header::sample_length, 10, 0, max_song_seconds},
    {"category", &Header::category},
};
// The keys that name files. They are kept relative to where the files lie, the song's
// folder or the cache folder, marked "./": a storage copied or moved elsewhere still finds
// them. Sections written before hold whole paths, read as they are while they lie there.
struct MediaKey {
  const char* key;
  bool in_cache_folder;  // the banner's reduced copy; the others lie in the song's folder
};
constexpr MediaKey media_keys[] = {{"background", false}, {"banner", true}, {"music", false}};
constexpr std::string_view relative_mark = "./";

const MediaKey* media_key(std::string_view key) {
  for (const MediaKey& m : media_keys) {
    if (key == m.key) return &m;
  }
  return nullptr;
}

std::string media_base(const MediaKey& m, const std::string& song_file, const std::string& cache_folder) {
  return m.in_cache_folder ? cache_folder : chart::song_folder(song_file);
}

std::string stored_media_path(const std::string& path, const std::string& base) {
  const std::string prefix = base + "/";
  if (!path.starts_with(prefix)) return path;  // "undefined"
  return std::string(relative_mark) + path.substr(prefix.size());
}

std::string resolved_media_path(const std::string& stored, const std::string& base) {
  if (!stored.starts_with(relative_mark)) return stored;
  return base + "/" + stored.substr(relative_mark.size());
}

// Chart k of a style: its meter and locator, and how many charts of the style there are.
struct ChartKeys {
  const char* meter;
  const char* locator;
  const char* count;
  const char* density;  // how dense the chart is over its song (chart::density_text)
  std::string meter_key(size_t k) const { return meter + std::to_string(k); }
  std::string locator_key(size_t k) const { return locator + std::to_string(k); }
  std::string density_key(size_t k) const { return density + std::to_string(k); }
};
constexpr ChartKeys single_keys{"smeter", "spos", "slevels", "sdensity"},
    double_keys{"dmeter", "dpos", "dlevels", "ddensity"};
// Written last in every section: the digest of the section's keys and values, so that a
// section cut short or with bytes changed is known and made again from its song file.
constexpr const char* checksum_key = "checksum";

// The digest of the section's keys and values as they read back, chart keys included.
std::string section_checksum(const engine::IniFile& cache, const std::string& digest) {
  std::string all;
  const auto add = [&](const std::string& key) {
    all += key;
    all += '=';
    // A missing key must not read like an empty value.
    all += cache.key_exists(digest, key) ? cache.read_string(digest, key, "") : std::string("\x01missing");
    all += '\n';
  };
  for (const CacheKey& k : cache_keys) add(k.key);
  for (const ChartKeys& keys : {single_keys, double_keys}) {
    add(keys.count);
    const double count = std::min(cache.read_real(digest, keys.count, 0), most_charts);
    for (size_t k = 0; static_cast<double>(k) < count; ++k) {
      add(keys.meter_key(k));
      add(keys.locator_key(k));
    }
  }
  return engine::md5_hex(all);
}

}  // namespace

Densities chart_densities(const chart::SongHeader& song, std::string_view chart_text) {
  Densities d;
  for (const std::string& locator : song.single_locators)
    d.single.push_back(chart::density_text(chart::note_density(chart::load_chart(chart_text, locator, 1))));
  for (const std::string& locator : song.double_locators)
    d.doubles.push_back(chart::density_text(chart::note_density(chart::load_chart(chart_text, locator, 2))));
  return d;
}

// The densities stand outside the checksum: sections written before they were kept have
// none, and a damaged one only leaves its graph out.
void write_section(engine::IniFile& cache, const chart::SongHeader& song, const std::vector<std::string>& steps_types,
                   const Densities& densities, const std::string& song_file, const std::string& cache_folder) {
  const std::string& s = song.digest;
  for (const CacheKey& k : cache_keys) {
    if (k.text) {
      const MediaKey* media = media_key(k.key);
      cache.write_string(s, k.key,
                         media ? stored_media_path(song.*k.text, media_base(*media, song_file, cache_folder))
                               : song.*k.text);
    }
    if (k.number) cache.write_real(s, k.key, song.*k.number);
  }
  // Chart keys in the file order of the sections, the counts so far after each one.
  size_t singles = 0, doubles = 0;
  for (const std::string& type : steps_types) {
    if (type == chart::steps_type_single && singles < song.single_meters.size()) {
      cache.write_real(s, single_keys.meter_key(singles), song.single_meters[singles]);
      cache.write_string(s, single_keys.locator_key(singles), song.single_locators[singles]);
      if (singles < densities.single.size())
        cache.write_string(s, single_keys.density_key(singles), densities.single[singles]);
      ++singles;
    } else if (type == chart::steps_type_double && doubles < song.double_meters.size()) {
      cache.write_real(s, double_keys.meter_key(doubles), song.double_meters[doubles]);
      cache.write_string(s, double_keys.locator_key(doubles), song.double_locators[doubles]);
      if (doubles < densities.doubles.size())
        cache.write_string(s, double_keys.density_key(doubles), densities.doubles[doubles]);
      ++doubles;
    }
    cache.write_real(s, single_keys.count, static_cast<double>(singles));
    cache.write_real(s, double_keys.count, static_cast<double>(doubles));
  }
  cache.write_string(s, checksum_key, section_checksum(cache, s));
}

bool section_reads_whole(const engine::IniFile& cache, const std::string& digest) {
  return cache.read_string(digest, checksum_key, "") == section_checksum(cache, digest);
}

bool section_playable(const engine::IniFile& cache, const std::string& digest) {
  return cache.read_real(digest, single_keys.count, 0) + cache.read_real(digest, double_keys.count, 0) > 0;
}

bool section_in_place(const engine::IniFile& cache, const std::string& digest, const std::string& song_file,
                      const std::string& cache_folder) {
  for (const MediaKey& m : media_keys) {
    const std::string stored = cache.read_string(digest, m.key, "");
    if (stored.starts_with('/') && !stored.starts_with(media_base(m, song_file, cache_folder) + "/")) return false;
  }
  return true;
}

chart::SongHeader song_from_cache(game::Game& game, const std::string& digest, const std::string& song_file) {
  game::SongCache& cache = game.library.cache;
  cache.open(game.paths.cache_file());
  const engine::IniFile& s = cache.store();
  chart::SongHeader song;
  for (const CacheKey& k : cache_keys) {
    if (k.text) {
      std::string value = s.read_string(digest, k.key, "undefined");
      if (const MediaKey* media = media_key(k.key))
        value = resolved_media_path(value, media_base(*media, song_file, game.paths.cache_folder()));
      song.*k.text = std::move(value);
    }
    if (k.number) song.*k.number = s.read_number(digest, k.key, k.missing_number, k.lowest, k.highest);
  }
  const auto read_charts = [&](const ChartKeys& keys, std::vector<double>& meters, std::vector<std::string>& locators) {
    const double count = std::min(s.read_real(digest, keys.count, 0), most_charts);
    for (size_t k = 0; static_cast<double>(k) < count; ++k) {
      meters.push_back(s.read_real(digest, keys.meter_key(k), 0));
      locators.push_back(s.read_string(digest, keys.locator_key(k), "0"));
    }
  };
  read_charts(single_keys, song.single_meters, song.single_locators);
  read_charts(double_keys, song.double_meters, song.double_locators);
  song.digest = digest;
  return song;
}

namespace {

// What `read` makes of the song file's text and the chart's locator, read from the file of
// the song table's song; nothing (with a log line naming `what`) when the file cannot be
// read or has no such chart.
template <class Read>
auto read_chart(const chart::SongTable& table, size_t song, game::Style style, size_t chart, const char* what,
                Read read) -> std::optional<decltype(read(std::string(), std::string(), 1))> {
  const bool single = style == game::Style::single;
  const chart::SongEntry* entry = table.find(song);
  if (!entry) return std::nullopt;
  const auto& locators = single ? entry->single_locators : entry->double_locators;
  if (chart >= locators.size()) return std::nullopt;
  FileBytes file = read_regular_file(entry->file, song_file_limit);
  if (!file.bytes || text_refusal(*file.bytes)) return std::nullopt;
  try {
    const std::string text = chart::song_file_text(std::move(*file.bytes), entry->file);
    return read(text, locators[chart], single ? 1 : 2);
  } catch (const std::exception& error) {
    engine::log_line(std::string("library: no ") + what + " for " + entry->file + ": " + error.what());
    return std::nullopt;
  }
}

}  // namespace

std::optional<chart::NoteDensity> chart_density(game::Game& game, size_t song, game::Style style, size_t chart) {
  const chart::SongTable& table = game.song_table;
  const chart::SongEntry* entry = table.find(song);
  if (!entry) return std::nullopt;
  const bool single = style == game::Style::single;
  const ChartKeys& keys = single ? single_keys : double_keys;
  const std::string& digest = entry->digest;
  game::SongCache& cache = game.library.cache;
  cache.open(game.paths.cache_file());
  if (cache.store().key_exists(digest, keys.density_key(chart)))
    return chart::read_density_text(cache.store().read_string(digest, keys.density_key(chart), ""));
  // A section from before densities were kept: read from the song's file.
  return read_chart(table, song, style, chart, "density",
                    [](const std::string& text, const std::string& locator, int style_number) {
                      return chart::note_density(chart::load_chart(text, locator, style_number));
                    });
}

std::string chart_identity(const game::Game& game, size_t song, game::Style style, size_t chart) {
  return read_chart(game.song_table, song, style, chart, "identity",
                    [](const std::string& text, const std::string& locator, int style_number) {
                      return chart::chart_identity(text, locator, style_number);
                    })
      .value_or("");
}

}  // namespace library

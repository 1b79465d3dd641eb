#include "library/song_library.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>

#include "chart/song_header.hpp"
#include "chart/sm_conversion.hpp"
#include "chart/ssc_reader.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/core/md5.hpp"
#include "engine/engine.hpp"

namespace library {
namespace {

constexpr int banner_width = 345, banner_height = 195;
// More charts than any song has: a damaged count in the cache cannot make the reading
// run away.
constexpr double most_charts = 1000;
constexpr double max_song_seconds = 24 * 60 * 60;
// The cache file is put in place at most this often while a fill runs, and at its end.
constexpr std::chrono::milliseconds cache_save_interval{500};

bool has_extension(const std::string& name, std::string_view extension) {
  if (name.size() <= extension.size()) return false;
  return std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::optional<std::string> first_with_extension(const std::string& folder, std::string_view extension) {
  for (const std::string& name : engine::sorted_by_name(engine::list_directory(folder, engine::Entries::files)))
    if (has_extension(name, extension)) return name;
  return std::nullopt;
}

engine::Sprite centred_picture(engine::Engine& engine, const std::string& path) {
  engine::Sprite sprite = engine.graphics().load_sprite(path, 1, 0, 0);
  sprite.center_origin();
  return sprite;
}

engine::Sprite channel_picture(game::Game& game, const std::string& channel_folder) {
  engine::Engine& engine = game.engine;
  if (auto png = first_with_extension(channel_folder, ".png")) {
    engine::Sprite own = centred_picture(engine, channel_folder + "/" + *png);
    if (own.valid()) return own;
  }
  if (!engine.assets().has_picture("channel_default")) return engine::Sprite();
  return centred_picture(engine, engine.assets().path(engine.assets().pictures().at("channel_default").file));
}

// The BANNER value names a picture in the song folder (or below it); a value that would
// reach outside the folder names no picture.
bool banner_stays_in_folder(const std::string& value) {
  if (value.empty() || value == "notfound" || value.front() == '/' || value.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= value.size()) {
    size_t slash = value.find('/', start);
    if (value.substr(start, slash == std::string::npos ? std::string::npos : slash - start) == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

// The song's picture and its reduced copy in the cache folder, made once per digest.
void find_pictures(game::Game& game, chart::SongHeader& song, const std::string& ssc_path) {
  if (!banner_stays_in_folder(song.banner_file)) return;
  const std::string picture = chart::song_folder(ssc_path) + "/" + song.banner_file;
  if (!engine::file_exists(picture)) return;
  song.background = picture;
  const std::string copy = game.paths.cache_folder() + "/" + song.ssc_md5 + ".jpg";
  if (!engine::file_exists(copy)) game.device.save_resized_jpeg(picture, banner_width, banner_height, song.ssc_md5);
  if (engine::file_exists(copy)) {
    song.banner = copy;
  } else {
    engine::log_line("library: no reduced copy of " + picture + " could be made; the song shows the built-in banner");
  }
}

// The keys of a song's section in ssc.cache in their order, each with the header field it
// holds, the song table's column it fills and, for numbers, the value a missing key gives
// (a missing text reads as "undefined").
struct CacheKey {
  const char* key;
  std::string chart::SongHeader::*text = nullptr;
  std::vector<std::string> chart::SongTable::*text_column = nullptr;
  double chart::SongHeader::*number = nullptr;
  std::vector<double> chart::SongTable::*number_column = nullptr;
  double missing_number = 0;
  // A damaged cache may hold any number: one beyond what the game can use is held here.
  double lowest = -std::numeric_limits<double>::max(), highest = std::numeric_limits<double>::max();
};
using Header = chart::SongHeader;
using Table = chart::SongTable;
const CacheKey cache_keys[] = {
    {"title", &Header::title, &Table::title},
    {"artist", &Header::artist, &Table::artist},
    {"genre", &Header::genre, &Table::genre},
    {"displaybpm", nullptr, nullptr, &Header::bpm, &Table::bpm, 0},
    {"credit", &Header::credit, &Table::credit},
    {"background", &Header::background, &Table::background},
    {"banner", &Header::banner, &Table::banner},
    {"music", &Header::music, &Table::music},
    // Seconds into the music and long: never past any song.
    {"samplestart", nullptr, nullptr, &Header::samplestart, &Table::samplestart, 30, 0, max_song_seconds},
    {"samplelength", nullptr, nullptr, &Header::samplelength, &Table::samplelength, 10, 0, max_song_seconds},
    {"category", &Header::category, &Table::category},
};
// Chart k of a style: its meter and locator, and how many charts of the style there are.
struct ChartKeys {
  const char* meter;
  const char* locator;
  const char* count;
  std::string meter_key(size_t k) const { return meter + std::to_string(k); }
  std::string locator_key(size_t k) const { return locator + std::to_string(k); }
};
constexpr ChartKeys single_keys{"smeter", "spos", "slevels"}, double_keys{"dmeter", "dpos", "dlevels"};

void write_section(engine::IniFile& cache, const chart::SongHeader& song, std::string_view file_text) {
  const std::string& s = song.ssc_md5;
  for (const CacheKey& k : cache_keys) {
    if (k.text) cache.write_string(s, k.key, song.*k.text);
    if (k.number) cache.write_real(s, k.key, song.*k.number);
  }
  // Chart keys in the file order of the sections, the counts so far after each one.
  size_t singles = 0, doubles = 0;
  for (const std::string& type : chart::get_key_values(file_text, "STEPSTYPE")) {
    if (type == chart::steps_type_single && singles < song.chart_s.size()) {
      cache.write_real(s, single_keys.meter_key(singles), song.chart_s[singles]);
      cache.write_string(s, single_keys.locator_key(singles), song.schartpos[singles]);
      ++singles;
    } else if (type == chart::steps_type_double && doubles < song.chart_d.size()) {
      cache.write_real(s, double_keys.meter_key(doubles), song.chart_d[doubles]);
      cache.write_string(s, double_keys.locator_key(doubles), song.dchartpos[doubles]);
      ++doubles;
    }
    cache.write_real(s, single_keys.count, static_cast<double>(singles));
    cache.write_real(s, double_keys.count, static_cast<double>(doubles));
  }
}

template <class T>
void put(std::vector<T>& column, size_t at, T value) {
  if (column.size() <= at) column.resize(at + 1);
  column[at] = std::move(value);
}

}  // namespace

std::vector<std::string> find_folders(const std::string& folder) {
  return engine::sorted_by_name(engine::list_directory(folder, engine::Entries::folders));
}

void list_channel_songs(game::Game& game, const std::string& channel_folder, size_t channel, int& cachen) {
  game::LibraryState& library = game.library;
  if (library.channel_songs.size() <= channel) library.channel_songs.resize(channel + 1);
  std::vector<std::string>& row = library.channel_songs[channel];
  row.clear();
  for (const std::string& song : find_folders(channel_folder)) {
    const std::string song_folder = channel_folder + "/" + song;
    // A song folder with both forms is read from its .ssc file, the newer one.
    auto ssc = first_with_extension(song_folder, ".ssc");
    if (!ssc) ssc = first_with_extension(song_folder, ".sm");
    if (!ssc) continue;
    row.push_back(song_folder + "/" + *ssc);
    library.all_song_files.push_back(row.back());
    ++cachen;
  }
}

void scan_channels(game::Game& game, const std::string& channels_folder, int& cachen) {
  game::LibraryState& library = game.library;
  library.channel_names.clear();
  library.channel_pictures.clear();
  library.channel_songs.clear();
  library.all_song_files.clear();
  for (const std::string& name : find_folders(channels_folder)) {
    const std::string folder = channels_folder + "/" + name;
    const size_t channel = library.channel_names.size();
    library.channel_names.push_back(name);
    library.channel_pictures.push_back(channel_picture(game, folder));
    list_channel_songs(game, folder, channel, cachen);
  }
}

CacheStep cache_song(game::Game& game, size_t index, std::optional<std::string> known_digest) {
  const std::string& path = game.library.all_song_files.at(index);
  game::SongCache& cache = game.library.cache;
  cache.open(game.paths.cache_file());
  if (known_digest && cache.has_section(*known_digest)) {
    const engine::IniFile& store = cache.store();
    return {false, store.read_real(*known_digest, single_keys.count, 0) + store.read_real(*known_digest, double_keys.count, 0) > 0};
  }
  std::optional<std::string> text = engine::read_file(path);
  if (!text) {
    engine::log_line("library: cannot read the song file " + path + "; it is left out");
    return {};
  }
  // The digest of the very bytes that are read: the file may have changed since.
  const std::string digest = engine::md5_hex(*text);
  if (cache.has_section(digest)) {
    const engine::IniFile& store = cache.store();
    return {false, store.read_real(digest, single_keys.count, 0) + store.read_real(digest, double_keys.count, 0) > 0};
  }
  const std::string chart_text = chart::song_file_text(std::move(*text), path);
  chart::SongHeader song = chart::read_song_header(chart_text, path, digest);
  find_pictures(game, song, path);
  write_section(cache.add_section(digest), song, chart_text);
  const bool playable = !song.chart_s.empty() || !song.chart_d.empty();
  if (!playable) {
    const std::string others = chart::other_charts_text(song);
    engine::log_line("library: " + path + " has no pump-single or pump-double chart (" +
                     (others.empty() ? "no chart at all" : others) + "); it is left out");
  }
  return {true, playable};
}

DigestPrefetch::DigestPrefetch(std::vector<std::string> paths)
    : paths_(std::move(paths)), digests_(paths_.size()) {
  worker_ = std::thread([this] {
    for (size_t i = 0; i < paths_.size() && !stop_; ++i) {
      // The stamp is taken first: a file changed while it is read then looks changed later.
      std::optional<game::KnownDigest> known = file_stamp(paths_[i]);
      std::optional<std::string> digest = engine::md5_file(paths_[i]);
      if (known && digest) {
        known->digest = std::move(*digest);
      } else {
        known.reset();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      digests_[i] = std::move(known);
      done_ = i + 1;
      ready_.notify_all();
    }
  });
}

DigestPrefetch::~DigestPrefetch() {
  stop_ = true;
  worker_.join();
}

std::optional<game::KnownDigest> DigestPrefetch::get_known(size_t index) {
  if (index >= paths_.size()) return std::nullopt;
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait(lock, [&] { return done_ > index; });
  return digests_[index];
}

std::optional<std::string> DigestPrefetch::get(size_t index) {
  std::optional<game::KnownDigest> known = get_known(index);
  if (!known) return std::nullopt;
  return known->digest;
}

std::optional<game::KnownDigest> file_stamp(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  const auto modified = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  return game::KnownDigest{"", static_cast<std::int64_t>(size),
                           static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

std::optional<std::string> current_digest(game::Game& game, const std::string& path) {
  std::optional<game::KnownDigest> stamp = file_stamp(path);
  if (!stamp) return std::nullopt;
  auto& known = game.library.known_digests;
  if (auto it = known.find(path); it != known.end() && it->second.size == stamp->size &&
                                  it->second.modified == stamp->modified)
    return it->second.digest;
  std::optional<std::string> digest = engine::md5_file(path);
  if (!digest) return std::nullopt;
  stamp->digest = *digest;
  known[path] = std::move(*stamp);
  return digest;
}

void load_song_from_cache(game::Game& game, const std::string& digest, size_t n) {
  game::SongCache& cache = game.library.cache;
  cache.open(game.paths.cache_file());
  const engine::IniFile& s = cache.store();
  chart::SongTable& table = game.song_table;
  for (const CacheKey& k : cache_keys) {
    if (k.text_column) put(table.*k.text_column, n, s.read_string(digest, k.key, "undefined"));
    if (k.number_column) {
      put(table.*k.number_column, n, s.read_number(digest, k.key, k.missing_number, k.lowest, k.highest));
    }
  }
  const auto read_charts = [&](const ChartKeys& keys, std::vector<double>& meters, std::vector<std::string>& locators) {
    const double count = std::min(s.read_real(digest, keys.count, 0), most_charts);
    for (size_t k = 0; static_cast<double>(k) < count; ++k) {
      meters.push_back(s.read_real(digest, keys.meter_key(k), 0));
      locators.push_back(s.read_string(digest, keys.locator_key(k), "0"));
    }
  };
  std::vector<double> chart_s, chart_d;
  std::vector<std::string> schartpos, dchartpos;
  read_charts(single_keys, chart_s, schartpos);
  read_charts(double_keys, chart_d, dchartpos);
  put(table.chart_s, n, std::move(chart_s));
  put(table.chart_d, n, std::move(chart_d));
  put(table.schartpos, n, std::move(schartpos));
  put(table.dchartpos, n, std::move(dchartpos));
  put(table.ssc_md5, n, digest);
  if (table.local_score.size() <= n) table.local_score.resize(n + 1, 0);
}

void CacheFill::start(game::Game& game) {
  game.library.cache.open(game.paths.cache_file());
  index_ = 0;
  wrote_ = false;
  playable_.assign(game.library.all_song_files.size(), false);
  digests_ = std::make_unique<DigestPrefetch>(game.library.all_song_files);
}

bool CacheFill::run_steps(game::Game& game, std::chrono::microseconds budget) {
  const auto begun = std::chrono::steady_clock::now();
  while (index_ < total(game)) {
    std::optional<std::string> digest;
    if (digests_) {
      if (std::optional<game::KnownDigest> known = digests_->get_known(index_)) {
        digest = known->digest;
        game.library.known_digests[game.library.all_song_files[index_]] = std::move(*known);
      }
    }
    const CacheStep step = cache_song(game, index_, digest);
    wrote_ = wrote_ || step.wrote;
    playable_[index_] = step.playable;
    ++index_;
    if (game.engine.host().headless() || std::chrono::steady_clock::now() - begun >= budget) break;
  }
  game.library.cache.save_if_changed(cache_save_interval);
  return index_ < total(game);
}

size_t CacheFill::finish(game::Game& game) {
  digests_.reset();
  game::LibraryState& library = game.library;
  library.cache.save_if_changed();
  std::vector<std::string> names, forcache;
  std::vector<engine::Sprite> pictures;
  std::vector<std::vector<std::string>> channels;
  size_t song = 0;
  for (size_t c = 0; c < library.channel_songs.size(); ++c) {
    std::vector<std::string> kept;
    for (std::string& path : library.channel_songs[c]) {
      if (song < playable_.size() && playable_[song]) kept.push_back(std::move(path));
      ++song;
    }
    if (kept.empty()) continue;
    forcache.insert(forcache.end(), kept.begin(), kept.end());
    names.push_back(c < library.channel_names.size() ? std::move(library.channel_names[c]) : std::string());
    pictures.push_back(c < library.channel_pictures.size() ? std::move(library.channel_pictures[c]) : engine::Sprite());
    channels.push_back(std::move(kept));
  }
  library.channel_names = std::move(names);
  library.channel_pictures = std::move(pictures);
  library.channel_songs = std::move(channels);
  library.all_song_files = std::move(forcache);
  return library.all_song_files.size();
}

std::string no_playable_song_message(const game::Game& game) {
  return "No playable song was found. Put songs with pump-single or pump-double charts into " +
         game.paths.channels_folder() + " and start the game again.";
}

std::string loading_song_text(size_t index, size_t total) {
  return "Loading song [" + std::to_string(index) + "/" + std::to_string(total) + "]";
}

}  // namespace library

#include "library/song_library.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

#include "chart/chart_loading.hpp"
#include "chart/sm_conversion.hpp"
#include "chart/song_header.hpp"
#include "chart/ssc_reader.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/core/md5.hpp"
#include "engine/engine.hpp"
#include "library/song_files.hpp"

namespace library {
namespace {

constexpr int banner_width = 345, banner_height = 195;
// More charts than any song has: a damaged count in the cache cannot make the reading
// run away.
constexpr double most_charts = 1000;
constexpr double max_song_seconds = 24 * 60 * 60;
// The cache file is put in place at most this often while a fill runs, and at its end.
constexpr std::chrono::milliseconds cache_save_interval{500};
// The song readers' priority below the frame thread's (Linux gives each thread its own).
constexpr int worker_niceness = 5;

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

// The channel folder's own picture; none (the carousel shows the built-in one then) when it
// has none that can be shown. The built-in picture is not decoded once per channel: a
// library of a hundred channels would wait for it.
engine::Sprite channel_picture(game::Game& game, const std::string& channel_folder) {
  engine::Engine& engine = game.engine;
  if (auto png = first_with_extension(channel_folder, ".png")) {
    const std::string path = channel_folder + "/" + *png;
    if (auto refusal = song_media_refusal(path, game.paths.channels_folder(), picture_file_limit)) {
      engine::log_line("library: the channel picture " + path + " " + *refusal + "; the built-in one is shown");
    } else if (engine::Sprite own = centred_picture(engine, path); own.valid()) {
      return own;
    }
  }
  return engine::Sprite();
}

// The BANNER value names a picture in the song folder (or below it); a value that would
// reach outside the folder names no picture.
bool banner_stays_in_folder(const std::string& value) {
  if (value.empty() || value == "notfound" || value.front() == '/' || value.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= value.size()) {
    size_t slash = value.find('/', start);
    if (value.substr(start, slash == std::string::npos ? std::string::npos : slash - start) == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

// Makes the reduced banner copies, from the frame thread or from several workers at once.
// A copy is made once per digest: a worker that finds another making the same copy (two
// song folders holding the same file) waits for it instead of writing the same file.
class BannerCopies {
 public:
  BannerCopies(game::Device& device, std::string cache_folder, std::string channels_folder)
      : device_(device), cache_folder_(std::move(cache_folder)), channels_folder_(std::move(channels_folder)) {}
  explicit BannerCopies(game::Game& game)
      : BannerCopies(game.device, game.paths.cache_folder(), game.paths.channels_folder()) {}

  // The song's picture and its reduced copy in the cache folder.
  void find_pictures(chart::SongHeader& song, const std::string& file_path) {
    if (!banner_stays_in_folder(song.banner_file)) return;
    const std::string picture = chart::song_folder(file_path) + "/" + song.banner_file;
    if (auto refusal = song_media_refusal(picture, channels_folder_, picture_file_limit)) {
      if (*refusal != "is missing")
        engine::log_line("library: the banner " + picture + " " + *refusal + "; the song shows the built-in banner");
      return;
    }
    song.background = picture;
    const std::string copy = cache_folder_ + "/" + song.digest + ".jpg";
    {
      std::unique_lock<std::mutex> lock(mutex_);
      made_.wait(lock, [&] { return making_.count(song.digest) == 0; });
      if (!engine::file_exists(copy)) {
        making_.insert(song.digest);
        lock.unlock();
        device_.save_resized_jpeg(picture, banner_width, banner_height, song.digest);
        lock.lock();
        making_.erase(song.digest);
        made_.notify_all();
      }
    }
    if (engine::file_exists(copy)) {
      song.banner = copy;
    } else {
      engine::log_line("library: no reduced copy of " + picture + " could be made; the song shows the built-in banner");
    }
  }

 private:
  game::Device& device_;
  const std::string cache_folder_, channels_folder_;
  std::mutex mutex_;
  std::condition_variable made_;
  std::set<std::string> making_;  // digests whose copy a thread is making
};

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
    {"samplestart", nullptr, nullptr, &Header::sample_start, &Table::sample_start, 30, 0, max_song_seconds},
    {"samplelength", nullptr, nullptr, &Header::sample_length, &Table::sample_length, 10, 0, max_song_seconds},
    {"category", &Header::category, &Table::category},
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

// False when the section names a file by a whole path outside where it belongs: written
// before the storage was moved or copied, or for the same song file in another folder.
bool section_in_place(const engine::IniFile& cache, const std::string& digest, const std::string& song_file,
                      const std::string& cache_folder) {
  for (const MediaKey& m : media_keys) {
    const std::string stored = cache.read_string(digest, m.key, "");
    if (stored.starts_with('/') && !stored.starts_with(media_base(m, song_file, cache_folder) + "/")) return false;
  }
  return true;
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

bool section_reads_whole(const engine::IniFile& cache, const std::string& digest) {
  return cache.read_string(digest, checksum_key, "") == section_checksum(cache, digest);
}

bool section_playable(const engine::IniFile& cache, const std::string& digest) {
  return cache.read_real(digest, single_keys.count, 0) + cache.read_real(digest, double_keys.count, 0) > 0;
}

// The density of every chart of the song, single charts then double charts.
struct Densities {
  std::vector<std::string> single, doubles;
};

Densities chart_densities(const chart::SongHeader& song, std::string_view chart_text) {
  Densities d;
  for (const std::string& locator : song.single_locators)
    d.single.push_back(chart::density_text(chart::note_density(chart::load_chart(chart_text, locator, 1))));
  for (const std::string& locator : song.double_locators)
    d.doubles.push_back(chart::density_text(chart::note_density(chart::load_chart(chart_text, locator, 2))));
  return d;
}

// `steps_types`: the file's STEPSTYPE values in file order. The densities stand outside
// the checksum: sections written before they were kept have none, and a damaged one only
// leaves its graph out.
void write_section(engine::IniFile& cache, const chart::SongHeader& song, const std::vector<std::string>& steps_types,
                   const Densities& densities, const std::string& song_file, const std::string& cache_folder) {
  const std::string& s = song.digest;
  for (const CacheKey& k : cache_keys) {
    if (k.text) {
      const MediaKey* media = media_key(k.key);
      cache.write_string(
          s, k.key,
          media ? stored_media_path(song.*k.text, media_base(*media, song_file, cache_folder)) : song.*k.text);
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

template <class T>
void put(std::vector<T>& column, size_t at, T value) {
  if (column.size() <= at) column.resize(at + 1);
  column[at] = std::move(value);
}

// What reading one song file found: its digest, and for a song the cache does not hold its
// header with the banner copy made.
struct SongRead {
  std::optional<game::KnownDigest> known;  // the digest with the file's stamp; nothing when unread
  std::string refusal;                     // why the song is left out before its charts are read
  bool cached = false;                     // the cache held the digest: the header was not read
  std::optional<chart::SongHeader> header;
  std::vector<std::string> steps_types;  // STEPSTYPE values in file order, for the section
  Densities densities;
  std::string charts_found;  // for a header without a chart the game plays: what it has
};

// Why a file's text is no chart file at all, or nothing.
std::optional<std::string> text_refusal(std::string_view text) {
  if (text.empty()) return "is empty";
  const bool utf16_mark =
      text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'));
  if (utf16_mark || (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0')))
    return "is UTF-16 text; the game reads UTF-8 (save the file as UTF-8)";
  if (text.find('\0') != std::string_view::npos) return "is not text (it holds zero bytes)";
  return std::nullopt;
}

// Reads one song file: its digest, and unless `cached` holds that digest, its header with
// the banner copy. Runs on worker threads: it touches nothing of the game but `banners`.
SongRead read_song(const std::string& path, const std::unordered_set<std::string>* cached, BannerCopies& banners) {
  SongRead read;
  // The stamp is taken first: a file changed while it is read then looks changed later.
  std::optional<game::KnownDigest> stamp = file_stamp(path);
  FileBytes file = read_regular_file(path, song_file_limit);
  if (!file.bytes) {
    read.refusal = file.refusal;
    return read;
  }
  const std::string digest = engine::md5_hex(*file.bytes);
  if (stamp) read.known = game::KnownDigest{digest, stamp->size, stamp->modified};
  if (cached && cached->count(digest)) {
    read.cached = true;
    return read;
  }
  if (auto refusal = text_refusal(*file.bytes)) {
    read.refusal = *refusal;
    return read;
  }
  try {
    // An .sm song is read in the .ssc form; its digest stays that of the file as stored.
    const std::string chart_text = chart::song_file_text(std::move(*file.bytes), path);
    chart::SongHeader song = chart::read_song_header(chart_text, path, digest);
    banners.find_pictures(song, path);
    read.steps_types = chart::tag_values(chart_text, "STEPSTYPE");
    read.densities = chart_densities(song, chart_text);
    if (song.single_meters.empty() && song.double_meters.empty()) {
      const std::string others = chart::other_charts_text(song);
      read.charts_found = others.empty() ? "no chart at all" : others;
    }
    read.header = std::move(song);
  } catch (const std::exception& error) {
    read.refusal = std::string("could not be read: ") + error.what();
  }
  return read;
}

void log_left_out(const std::string& path, const std::string& reason) {
  engine::log_line("library: " + path + " " + reason + "; the song is left out");
}

// Puts what reading a song found into the cache, on the frame thread. Nothing when the
// song's cache section did not read back whole: it is removed, and the song must be read
// again without the cache.
std::optional<CacheStep> take_song(game::Game& game, const std::string& path, SongRead& read) {
  if (!read.refusal.empty()) {
    log_left_out(path, read.refusal);
    return CacheStep{};
  }
  game::SongCache& cache = game.library.cache;
  const std::string& digest = read.known->digest;
  CacheStep step;
  if (!cache.has_section(digest) && read.header) {
    write_section(cache.add_section(digest), *read.header, read.steps_types, read.densities, path,
                  game.paths.cache_folder());
    step.wrote = true;
  } else if (!cache.has_section(digest) || !section_reads_whole(cache.store(), digest)) {
    engine::log_line("library: the cache section of " + path +
                     " does not read back whole; it is made again from the file");
    cache.remove_section(digest);
    return std::nullopt;
  } else if (!section_in_place(cache.store(), digest, path, game.paths.cache_folder())) {
    engine::log_line("library: the cache section of " + path +
                     " names files in another folder (the songs were moved or copied); it is made again from the file");
    cache.remove_section(digest);
    return std::nullopt;
  }
  if (read.known) game.library.known_digests[path] = *read.known;
  step.playable = section_playable(cache.store(), digest);
  if (!step.playable)
    log_left_out(path, "has no pump-single or pump-double chart" +
                           (read.charts_found.empty() ? std::string() : " (" + read.charts_found + ")"));
  return step;
}

}  // namespace

std::vector<std::string> find_folders(const std::string& folder) {
  return engine::sorted_by_name(engine::list_directory(folder, engine::Entries::folders));
}

std::vector<std::string> song_files_of_channel(const std::string& channel_folder) {
  std::vector<std::string> row;
  const auto unlisted = [](const std::string& folder) {
    if (auto refusal = folder_listing_refusal(folder))
      engine::log_line("library: the folder " + folder + " cannot be listed (" + *refusal +
                       "); its songs are left out");
  };
  // A song folder holds its song file; a pack folder (a common layout: a channel of eras,
  // each era of packs) holds song folders, whose songs count as the channel's. Folders
  // nested deeper are left out, with a line in the log.
  const auto song_file_of = [](const std::string& song_folder) {
    // A song folder with both forms is read from its .ssc file, the newer one.
    auto ssc = first_with_extension(song_folder, ".ssc");
    if (!ssc) ssc = first_with_extension(song_folder, ".sm");
    return ssc;
  };
  const std::vector<std::string> songs = find_folders(channel_folder);
  if (songs.empty()) unlisted(channel_folder);
  for (const std::string& song : songs) {
    const std::string song_folder = channel_folder + "/" + song;
    if (auto file = song_file_of(song_folder)) {
      row.push_back(song_folder + "/" + *file);
      continue;
    }
    const std::vector<std::string> pack = find_folders(song_folder);
    if (pack.empty()) unlisted(song_folder);
    for (const std::string& inner : pack) {
      const std::string inner_folder = song_folder + "/" + inner;
      if (auto file = song_file_of(inner_folder)) {
        row.push_back(inner_folder + "/" + *file);
      } else if (!find_folders(inner_folder).empty()) {
        engine::log_line("library: the folder " + inner_folder +
                         " holds no song file, and folders nested this deep are not read; its songs are left out");
      } else {
        unlisted(inner_folder);
      }
    }
  }
  return row;
}

ChannelListing list_channels(const std::string& channels_folder) {
  ChannelListing listing;
  for (const std::string& name : find_folders(channels_folder)) {
    listing.names.push_back(name);
    listing.songs.push_back(song_files_of_channel(channels_folder + "/" + name));
  }
  return listing;
}

void take_channel_listing(game::Game& game, ChannelListing listing, int& song_count) {
  game::LibraryState& library = game.library;
  library.channel_pictures.clear();
  library.all_song_files.clear();
  for (size_t c = 0; c < listing.names.size(); ++c) {
    library.channel_pictures.push_back(channel_picture(game, game.paths.channels_folder() + "/" + listing.names[c]));
    library.all_song_files.insert(library.all_song_files.end(), listing.songs[c].begin(), listing.songs[c].end());
    song_count += static_cast<int>(listing.songs[c].size());
  }
  library.channel_names = std::move(listing.names);
  library.channel_songs = std::move(listing.songs);
}

void scan_channels(game::Game& game, const std::string& channels_folder, int& song_count) {
  take_channel_listing(game, list_channels(channels_folder), song_count);
}

CacheStep cache_song(game::Game& game, size_t index, std::optional<std::string> known_digest) {
  const std::string& path = game.library.all_song_files.at(index);
  game::SongCache& cache = game.library.cache;
  cache.open(game.paths.cache_file());
  if (known_digest && cache.has_section(*known_digest) && section_reads_whole(cache.store(), *known_digest) &&
      section_in_place(cache.store(), *known_digest, path, game.paths.cache_folder()))
    return {false, section_playable(cache.store(), *known_digest)};
  BannerCopies banners(game);
  SongRead read = read_song(path, nullptr, banners);
  std::optional<CacheStep> step = take_song(game, path, read);
  if (!step) {
    read = read_song(path, nullptr, banners);
    step = take_song(game, path, read);
  }
  return step.value_or(CacheStep{});
}

// The workers of a fill. They take the songs in order (a song read again first) and keep
// each result until the frame thread takes it.
class SongReaders {
 public:
  SongReaders(game::Game& game, std::vector<std::string> paths, std::unordered_set<std::string> cached)
      : banners_(game), paths_(std::move(paths)), cached_(std::move(cached)), results_(paths_.size()) {
#ifdef __EMSCRIPTEN__
    const unsigned workers = 0;  // a page has no threads: take() reads each song, one a frame
#else
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned workers = std::max(1u, cores > 1 ? cores - 1 : 1u);
#endif
    for (unsigned w = 0; w < workers && w < paths_.size(); ++w) threads_.emplace_back([this] { work(); });
  }
  ~SongReaders() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  SongReaders(const SongReaders&) = delete;
  SongReaders& operator=(const SongReaders&) = delete;

  // The result for song `index` once a worker has it; waits for it only when asked (frames
  // that do not run in real time), otherwise never.
  std::optional<SongRead> take(size_t index, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (threads_.empty() && !results_[index]) {
      const auto again = std::find(again_.begin(), again_.end(), index);
      const bool read_again = again != again_.end();
      if (read_again) again_.erase(again);
      results_[index] = read_song(paths_[index], read_again ? nullptr : &cached_, banners_);
    }
    if (wait) read_.wait(lock, [&] { return results_[index].has_value(); });
    std::optional<SongRead> result = std::move(results_[index]);
    results_[index].reset();
    return result;
  }
  // Song `index` is read again, its header whatever the cache holds.
  void read_again(size_t index) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      again_.push_back(index);
    }
    wake_.notify_one();
  }

 private:
  void work() {
    // Below the frame thread: where the machine is busy, the frames go first.
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), worker_niceness) != 0)
      engine::log_line(std::string("library: the song readers run at the frame's priority: ") + std::strerror(errno));
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stop_ || !again_.empty() || next_ < paths_.size(); });
      if (stop_) return;
      const bool again = !again_.empty();
      const size_t index = again ? again_.front() : next_++;
      if (again) again_.pop_front();
      lock.unlock();
      SongRead read = read_song(paths_[index], again ? nullptr : &cached_, banners_);
      lock.lock();
      results_[index] = std::move(read);
      read_.notify_all();
    }
  }

  BannerCopies banners_;
  const std::vector<std::string> paths_;
  const std::unordered_set<std::string> cached_;  // the cache's sections when the fill began
  std::mutex mutex_;
  std::condition_variable wake_, read_;
  std::vector<std::optional<SongRead>> results_;
  std::deque<size_t> again_;
  size_t next_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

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
  if (auto it = known.find(path);
      it != known.end() && it->second.size == stamp->size && it->second.modified == stamp->modified)
    return it->second.digest;
  const FileBytes file = read_regular_file(path, song_file_limit);
  if (!file.bytes) return std::nullopt;
  stamp->digest = engine::md5_hex(*file.bytes);
  return (known[path] = std::move(*stamp)).digest;
}

void load_song_from_cache(game::Game& game, const std::string& digest, size_t n, const std::string& song_file) {
  game::SongCache& cache = game.library.cache;
  cache.open(game.paths.cache_file());
  const engine::IniFile& s = cache.store();
  chart::SongTable& table = game.song_table;
  for (const CacheKey& k : cache_keys) {
    if (k.text_column) {
      std::string value = s.read_string(digest, k.key, "undefined");
      if (const MediaKey* media = media_key(k.key))
        value = resolved_media_path(value, media_base(*media, song_file, game.paths.cache_folder()));
      put(table.*k.text_column, n, std::move(value));
    }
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
  std::vector<double> single_meters, double_meters;
  std::vector<std::string> single_locators, double_locators;
  read_charts(single_keys, single_meters, single_locators);
  read_charts(double_keys, double_meters, double_locators);
  put(table.single_meters, n, std::move(single_meters));
  put(table.double_meters, n, std::move(double_meters));
  put(table.single_locators, n, std::move(single_locators));
  put(table.double_locators, n, std::move(double_locators));
  put(table.digest, n, digest);
  if (table.local_score.size() <= n) table.local_score.resize(n + 1, 0);
}

CacheFill::CacheFill() = default;
CacheFill::~CacheFill() = default;

void CacheFill::start(game::Game& game) { start(game, game.library.all_song_files); }

void CacheFill::start(game::Game& game, std::vector<std::string> paths) {
  game::SongCache& cache = game.library.cache;
  cache.open(game.paths.cache_file());
  index_ = 0;
  wrote_ = false;
  paths_ = std::move(paths);
  playable_.assign(paths_.size(), false);
  readers_.reset();
  readers_ = std::make_unique<SongReaders>(game, paths_, cache.sections());
}

bool CacheFill::run_steps(game::Game& game, std::chrono::microseconds budget) {
  const auto begun = std::chrono::steady_clock::now();
  const bool wait = !game.engine.host().frames_in_real_time();
  while (index_ < total() && readers_) {
    std::optional<SongRead> read = readers_->take(index_, wait);
    if (!read) break;  // not read yet: the next frame looks again
    const std::optional<CacheStep> step = take_song(game, paths_[index_], *read);
    if (!step) {
      readers_->read_again(index_);
      break;
    }
    wrote_ = wrote_ || step->wrote;
    playable_[index_] = step->playable;
    ++index_;
    if (wait || std::chrono::steady_clock::now() - begun >= budget) break;
  }
  game.library.cache.save_if_changed(cache_save_interval);
  return index_ < total();
}

size_t CacheFill::finish(game::Game& game) {
  readers_.reset();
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

std::optional<chart::NoteDensity> chart_density(game::Game& game, size_t song, game::Style style, size_t chart) {
  const chart::SongTable& table = game.song_table;
  if (song >= table.song_count()) return std::nullopt;
  const bool single = style == game::Style::single;
  const ChartKeys& keys = single ? single_keys : double_keys;
  const std::string& digest = table.digest[song];
  game::SongCache& cache = game.library.cache;
  cache.open(game.paths.cache_file());
  if (cache.store().key_exists(digest, keys.density_key(chart)))
    return chart::read_density_text(cache.store().read_string(digest, keys.density_key(chart), ""));
  // A section from before densities were kept: read from the song's file.
  const auto& locators = single ? table.single_locators : table.double_locators;
  if (song >= table.file.size() || chart >= locators[song].size()) return std::nullopt;
  FileBytes file = read_regular_file(table.file[song], song_file_limit);
  if (!file.bytes || text_refusal(*file.bytes)) return std::nullopt;
  try {
    const std::string text = chart::song_file_text(std::move(*file.bytes), table.file[song]);
    return chart::note_density(chart::load_chart(text, locators[song][chart], single ? 1 : 2));
  } catch (const std::exception& error) {
    engine::log_line("library: no density for " + table.file[song] + ": " + error.what());
    return std::nullopt;
  }
}

void CacheFill::start_channel(game::Game& game, size_t channel) {
  const std::string& name = game.library.channel_names.at(channel);
  engine::log_line("library: reading the channel " + name + " again");
  start(game, song_files_of_channel(game.paths.channels_folder() + "/" + name));
}

void CacheFill::finish_channel(game::Game& game, size_t channel) {
  readers_.reset();
  game::LibraryState& library = game.library;
  library.cache.save_if_changed();
  game.selection.channel = game::Selection::no_channel;
  game.song_table.clear();
  if (channel >= library.channel_songs.size()) return;
  std::vector<std::string> kept;
  for (size_t k = 0; k < paths_.size(); ++k)
    if (playable_[k]) kept.push_back(paths_[k]);
  if (kept.empty()) {
    engine::log_line("library: the channel " + library.channel_names[channel] + " has no song left; it is taken out");
    library.channel_songs.erase(library.channel_songs.begin() + static_cast<std::ptrdiff_t>(channel));
    library.channel_names.erase(library.channel_names.begin() + static_cast<std::ptrdiff_t>(channel));
    library.channel_pictures.erase(library.channel_pictures.begin() + static_cast<std::ptrdiff_t>(channel));
  } else {
    engine::log_line("library: the channel " + library.channel_names[channel] + " holds " +
                     std::to_string(kept.size()) + " songs");
    library.channel_songs[channel] = std::move(kept);
  }
  library.all_song_files.clear();
  for (const auto& row : library.channel_songs)
    library.all_song_files.insert(library.all_song_files.end(), row.begin(), row.end());
}

std::string no_playable_song_message(const game::Game& game) {
  return "No playable song was found. Put songs with pump-single or pump-double charts into " +
         game.paths.channels_folder() + " and start the game again.";
}

std::string loading_song_text(size_t index, size_t total) {
  return "Loading song [" + std::to_string(index) + "/" + std::to_string(total) + "]";
}

}  // namespace library

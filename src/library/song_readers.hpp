#pragma once
// The worker threads of a cache fill: each song file is read once, off the frame thread
// (its digest, and for a song the cache does not hold yet its header, chart densities and
// banner copy), and kept until the frame thread takes it.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "game/game.hpp"
#include "library/banner_copies.hpp"
#include "library/cache_sections.hpp"

namespace library {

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

// Reads one song file: its digest, and unless `cached` holds that digest, its header with
// the banner copy. Runs on worker threads: it touches nothing of the game but `banners`.
SongRead read_song(const std::string& path, const std::unordered_set<std::string>* cached, BannerCopies& banners);

// The workers of a fill. They take the songs in order (a song read again first) and keep
// each result until the frame thread takes it.
class SongReaders {
 public:
  SongReaders(game::Game& game, std::vector<std::string> paths, std::unordered_set<std::string> cached);
  ~SongReaders();
  SongReaders(const SongReaders&) = delete;
  SongReaders& operator=(const SongReaders&) = delete;

  // The result for song `index` once a worker has it (without workers, as in the browser,
  // read here and now); waits for it only when asked (frames that do not run in real
  // time), otherwise never.
  std::optional<SongRead> take(size_t index, bool wait);
  // Song `index` is read again, its header whatever the cache holds.
  void read_again(size_t index);

 private:
  void work();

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

}  // namespace library

#pragma once
// The song library: the channel folders and their songs, the song cache filled from them,
// and the songs of one channel put into the song table from the cache.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/game.hpp"

namespace library {

// Names of the folders in the folder, in name order regardless of case.
std::vector<std::string> find_folders(const std::string& folder);

// Fills row `channel` of channel_songs with the songs of the channel folder (each sub-folder
// with an .ssc file; its first one in name order) and appends them to all_song_files;
// `cachen` counts the songs found.
void list_channel_songs(game::Game& game, const std::string& channel_folder, size_t channel, int& cachen);

// Lists every channel of the channels folder with its name, picture and songs, replacing
// what was listed before.
void scan_channels(game::Game& game, const std::string& channels_folder, int& cachen);

// What cache_song did with one song file.
struct CacheStep {
  bool wrote = false;     // a new section was written
  bool playable = false;  // the song has a pump-single or pump-double chart
};

// Makes sure the cache holds the section of song file `index` of all_song_files, reading
// the song's header (and asking for the banner copy) only when it does not. `digest` is
// the file's digest when it is known already.
CacheStep cache_song(game::Game& game, size_t index, std::optional<std::string> digest = std::nullopt);

// Digests of the song files computed ahead on a worker thread, in order, so that a start
// with the cache up to date spends its frames on little more than looking them up.
class DigestPrefetch {
 public:
  explicit DigestPrefetch(std::vector<std::string> paths);
  ~DigestPrefetch();
  DigestPrefetch(const DigestPrefetch&) = delete;
  DigestPrefetch& operator=(const DigestPrefetch&) = delete;
  // The digest of file `index`, waiting for the worker if it is not there yet; nothing
  // when the file cannot be read.
  std::optional<std::string> get(size_t index);
  // The same with the file's size and time as they were before it was read.
  std::optional<game::KnownDigest> get_known(size_t index);

 private:
  std::vector<std::string> paths_;
  std::vector<std::optional<game::KnownDigest>> digests_;
  std::mutex mutex_;
  std::condition_variable ready_;
  size_t done_ = 0;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

// The size and modification time of a file, with no digest; nothing when it cannot be read.
std::optional<game::KnownDigest> file_stamp(const std::string& path);

// The digest of a song file: the one computed before while the file has not changed since,
// otherwise computed now (and remembered). Nothing when the file cannot be read.
std::optional<std::string> current_digest(game::Game& game, const std::string& path);

// Fills element `song` of every song-table array from the cache section `digest`.
void load_song_from_cache(game::Game& game, const std::string& digest, size_t song);

// Filling the cache a few songs per frame, as the loader and the rebuild screen do.
class CacheFill {
 public:
  // Opens the cache file (reading it once) and starts at song 0.
  void start(game::Game& game);
  // Runs cache_song for the next songs until `budget` has passed (at least one song);
  // false once every song is done.
  bool run_steps(game::Game& game, std::chrono::microseconds budget = std::chrono::microseconds(4000));
  // Puts the cache file in place and takes the songs without a playable chart out of the
  // lists, and channels left without songs; the number of songs left.
  size_t finish(game::Game& game);

  size_t index() const { return index_; }
  size_t total(const game::Game& game) const { return game.library.all_song_files.size(); }
  bool wrote() const { return wrote_; }

 private:
  size_t index_ = 0;
  bool wrote_ = false;
  std::vector<bool> playable_;
  std::unique_ptr<DigestPrefetch> digests_;
};

// What the player is told when the library has no song that can be played.
std::string no_playable_song_message(const game::Game& game);

// The progress text of a fill: "Loading song [index/total]".
std::string loading_song_text(size_t index, size_t total);

}  // namespace library

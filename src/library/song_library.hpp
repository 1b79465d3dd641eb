#pragma once
// The song library: the channel folders and their songs, the song cache filled from them,
// and the songs of one channel put into the song table from the cache.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/note_density.hpp"
#include "game/game.hpp"

namespace library {

// Names of the folders in the folder, in name order regardless of case.
std::vector<std::string> find_folders(const std::string& folder);

// The song files of a channel folder, in name order: each sub-folder with an .ssc file (its
// first one in name order; an .sm file when it has none); a sub-folder without one is a pack
// whose own sub-folders are songs.
std::vector<std::string> song_files_of_channel(const std::string& channel_folder);

// The channel folders of the channels folder, in name order, with their song files: what
// a channel scan finds on the disk, read on any thread.
struct ChannelListing {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> songs;
};
ChannelListing list_channels(const std::string& channels_folder);
// Makes a listing the library's channels, with their pictures (on the frame thread).
void take_channel_listing(game::Game& game, ChannelListing listing, int& song_count);

// Lists every channel of the channels folder with its name, picture and songs, replacing
// what was listed before.
void scan_channels(game::Game& game, const std::string& channels_folder, int& song_count);

// What cache_song did with one song file.
struct CacheStep {
  bool wrote = false;     // a new section was written
  bool playable = false;  // the song has a pump-single or pump-double chart
};

// Makes sure the cache holds the section of song file `index` of all_song_files, reading
// the song's header (and making the banner copy) only when it does not, on the calling
// thread. `digest` is the file's digest when it is known already. A song left out is
// logged with the reason.
CacheStep cache_song(game::Game& game, size_t index, std::optional<std::string> digest = std::nullopt);

// The size and modification time of a file, with no digest; nothing when it cannot be read.
std::optional<game::KnownDigest> file_stamp(const std::string& path);

// The digest of a song file: the one computed before while the file has not changed since,
// otherwise computed now (and remembered). Nothing when the file cannot be read.
std::optional<std::string> current_digest(game::Game& game, const std::string& path);

// Fills element `song` of every song-table array from the cache section `digest` of the
// song file `song_file` (its music and pictures are found beside it).
void load_song_from_cache(game::Game& game, const std::string& digest, size_t song, const std::string& song_file);

class SongReaders;

// Filling the cache while the frames go on, as the loader and the rebuild screen do. Worker
// threads read each song file once (its digest, and for a song the cache does not hold yet
// its header and banner copy); the frame thread takes their results in song order, writes
// the new sections and never waits for a worker. Songs left out are logged with the reason,
// once each; a section that does not read back whole is made again from its song file.
class CacheFill {
 public:
  CacheFill();
  ~CacheFill();
  CacheFill(const CacheFill&) = delete;
  CacheFill& operator=(const CacheFill&) = delete;

  // Opens the cache file (reading it once), starts the workers and starts at song 0 of
  // every song of the library, or of `paths`.
  void start(game::Game& game);
  void start(game::Game& game, std::vector<std::string> paths);
  // Takes the finished songs in order until `budget` has passed or the next song is not
  // read yet; false once every song is done. Where frames do not run in real time (a
  // headless run) it waits for the next song and takes one a call, so that the run does
  // not depend on how fast the machine is.
  bool run_steps(game::Game& game, std::chrono::microseconds budget = std::chrono::microseconds(4000));
  // Puts the cache file in place and takes the songs without a playable chart out of the
  // lists, and channels left without songs; the number of songs left.
  size_t finish(game::Game& game);
  // Starts reading the folder of channel `channel` again: its songs as the disk holds them
  // now, new, changed and gone ones alike.
  void start_channel(game::Game& game, size_t channel);
  // For a fill of one channel's songs: they become the channel's, those with a playable
  // chart; a channel left without one is taken out. The song table, which may hold the
  // channel's songs as they were, is emptied.
  void finish_channel(game::Game& game, size_t channel);

  size_t index() const { return index_; }
  // Whether song `k` (below index()) has a chart the game plays.
  bool playable(size_t k) const { return k < playable_.size() && playable_[k]; }
  const std::string& path(size_t k) const { return paths_[k]; }
  size_t total() const { return paths_.size(); }
  bool wrote() const { return wrote_; }

 private:
  size_t index_ = 0;
  bool wrote_ = false;
  std::vector<std::string> paths_;
  std::vector<bool> playable_;
  std::unique_ptr<SongReaders> readers_;
};

// How dense chart `chart` of the style of song `song` of the song table is: from its cache
// section, or for a section from before densities were kept, from the song file. Nothing
// when neither can tell.
std::optional<chart::NoteDensity> chart_density(game::Game& game, size_t song, game::Style style, size_t chart);
// The identity of the song's chart (chart::chart_identity), read from its file; empty when
// the file cannot be read or has no such chart.
std::string chart_identity(const game::Game& game, size_t song, game::Style style, size_t chart);

// What the player is told when the library has no song that can be played.
std::string no_playable_song_message(const game::Game& game);

// The progress text of a fill: "Loading song [index/total]".
std::string loading_song_text(size_t index, size_t total);

}  // namespace library

#pragma once
// Opening a channel: its songs go into the song table from the song cache, with the
// player's best score of each. Besides the channel folders the carousel offers three
// channels made of the whole library: every song, the favourites and the songs played last.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/ini.hpp"
#include "game/game.hpp"

namespace selection {

// How many songs "Recently played" holds.
inline constexpr std::size_t recent_song_count = 50;

// The channels the carousel offers, in its order: the folders, then "All songs" (with more
// than one folder), then
// "Favourites" and "Recently played" when they hold songs. Empty when the library is.
std::vector<int> carousel_channels(const game::Game& game);

// The name the carousel shows for a channel ("Favourites" for the favourites).
std::string channel_name(const game::Game& game, int channel);

// What the top bar's two halves name: the channel, and the song's category when it is
// another name. A folder named after its category ("ORIGINALTUNES" holding songs of
// "Original Tunes") is named once, as the category writes it. Both in capitals.
struct TopBarTitles {
  std::string left, right;
};
TopBarTitles top_bar_titles(const std::string& channel, const std::string& category);

// The song files of a channel, in the order the wheel first shows them.
std::vector<std::string> channel_song_files(const game::Game& game, int channel);

// Empties the song table and fills it with the songs of `channel`, in their order, from
// the cache sections of their digests (computed again only for a file that changed since
// the library read it; a changed song gets its new section first) and the local bests from
// settings.dat, read once. The selection moves to that channel's first song.
void load_channel_songs(game::Game& game, int channel);

// The same a part at a time, so that no frame waits for a channel of thousands of songs.
class ChannelLoading {
 public:
  void start(game::Game& game, int channel);
  // Fills the table until `budget` has passed; true once every song is in.
  bool run(game::Game& game, std::chrono::microseconds budget);
  // After the library read more songs in the background, the loaded channel's new songs go
  // into the table after those it holds (run() appends them): the library reads a channel's
  // songs in the channel's order, so they come after those it had. When the channel's songs
  // are no longer those of the table followed by new ones (the songs played last, in the
  // order they were played), the table is loaded again whole, at once, and this is true.
  bool follow_library(game::Game& game);
  bool running() const { return next_ < paths_.size(); }
  std::size_t loaded() const { return next_; }
  std::size_t total() const { return paths_.size(); }

 private:
  void begin(game::Game& game, std::vector<std::string> paths, std::size_t first);

  std::vector<std::string> paths_;
  std::size_t next_ = 0;
  engine::IniFile bests_;  // settings.dat, read once
};

}  // namespace selection

/*
 * Turns a channel number into a list of song files, and that list into the song table. Numbers
 * from 0 up index the library's folders; the channels made of the whole library are worked out
 * from its full file list and, for favourites and recent songs, from the player's records by
 * digest. ChannelLoading then appends one table song per path, in order: start() or
 * follow_library() sets the paths and the position, and run() is called until it returns true. The
 * loader's position and the table's length must agree, since follow_library() continues from that
 * length.
 */
#include "select/channel_songs.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "chart/text_conventions.hpp"
#include "engine/core/ini.hpp"
#include "engine/core/log.hpp"
#include "game/settings_file.hpp"
#include "library/song_library.hpp"

namespace selection {
namespace {

using Selection = game::Selection;

// The digest the library computed for a song file while filling the cache; empty if none.
const std::string& known_digest(const game::Game& game, const std::string& path) {
  // Static, so that the reference returned for an unknown path outlives the call.
  static const std::string none;
  auto it = game.library.known_digests.find(path);
  return it == game.library.known_digests.end() ? none : it->second.digest;
}

}  // namespace

std::vector<int> carousel_channels(const game::Game& game) {
  std::vector<int> channels;
  // A folder whose songs are not read yet (or that has none) is not offered.
  const auto& rows = game.library.channel_songs;
  for (int c = 0; c < static_cast<int>(rows.size()); ++c)
    if (!rows[static_cast<std::size_t>(c)].empty()) channels.push_back(c);
  if (channels.empty()) return channels;
  // With one folder, every song is in it already.
  if (channels.size() > 1) channels.push_back(Selection::all_songs);
  for (int made : {Selection::favourites, Selection::recently_played})
    if (!channel_song_files(game, made).empty()) channels.push_back(made);
  return channels;
}

std::string channel_name(const game::Game& game, int channel) {
  switch (channel) {
    case Selection::all_songs: return "All songs";
    case Selection::favourites: return "Favourites";
    case Selection::recently_played: return "Recently played";
  }
  const auto& names = game.library.channel_names;
  return channel >= 0 && static_cast<std::size_t>(channel) < names.size() ? names[channel] : std::string();
}

namespace {

// The letters and digits of a name, in capitals: "Original tunes" and "ORIGINAL_TUNES" alike.
std::string name_key(const std::string& name) {
  std::string key;
  // The unsigned char matters: std::isalnum is undefined for negative values. Bytes from 0x80 up
  // are kept, so names in other scripts do not shrink to equal empty keys.
  for (unsigned char c : name)
    if (std::isalnum(c) || c >= 0x80) key += static_cast<char>(std::toupper(c));
  return key;
}

}  // namespace

TopBarTitles top_bar_titles(const std::string& channel, const std::string& category) {
  if (category.empty()) return {chart::upper_case(channel), ""};
  if (name_key(channel) == name_key(category)) return {chart::upper_case(category), ""};
  return {chart::upper_case(channel), chart::upper_case(category)};
}

std::vector<std::string> channel_song_files(const game::Game& game, int channel) {
  const game::LibraryState& library = game.library;
  if (channel >= 0)
    return static_cast<std::size_t>(channel) < library.channel_songs.size() ? library.channel_songs[channel]
                                                                            : std::vector<std::string>();
  if (channel == Selection::all_songs) return library.all_song_files;
  const game::PlayerSongs& player = game.player_songs;
  std::vector<std::string> files;
  if (channel == Selection::favourites) {
    for (const std::string& path : library.all_song_files)
      if (player.favourites.count(known_digest(game, path))) files.push_back(path);
    return files;
  }
  if (channel != Selection::recently_played) return files;
  // The last played first; a song that sits in two folders counts once.
  std::vector<std::pair<std::int64_t, const std::string*>> played;
  for (const std::string& path : library.all_song_files) {
    const game::SongRecord* record = player.record(known_digest(game, path));
    if (record && record->last_played > 0) played.emplace_back(record->last_played, &path);
  }
  // Stable, so songs with the same time keep the library's order. The list holds pointers to the
  // paths, which saves copying those that the cut below drops.
  std::stable_sort(played.begin(), played.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [when, path] : played) {
    if (files.size() == recent_song_count) break;
    files.push_back(*path);
  }
  return files;
}

void ChannelLoading::start(game::Game& game, int channel) {
  game.song_table.clear();
  game.selection.channel = channel;
  game.selection.song = 0;
  begin(game, channel_song_files(game, channel), 0);
}

void ChannelLoading::begin(game::Game& game, std::vector<std::string> paths, std::size_t first) {
  paths_ = std::move(paths);
  next_ = first;
  // With nothing left to read, the cache and settings.dat are not opened, and running() is false
  // at once.
  if (next_ >= paths_.size()) return;
  game.library.cache.open(game.paths.cache_file());
  bests_ = engine::IniFile::load(game.paths.settings_file());
}

bool ChannelLoading::follow_library(game::Game& game) {
  const int channel = game.selection.channel;
  if (channel == Selection::no_channel) return false;
  std::vector<std::string> paths = channel_song_files(game, channel);
  const std::vector<chart::SongEntry>& held = game.song_table.songs;
  // std::equal takes its length from the table alone, so the size test must come first. With A, B
  // held and A, B, C in the channel, loading goes on at 2 and run() adds C; with C, A, B the first
  // song differs and the table is rebuilt.
  if (paths.size() >= held.size() && std::equal(held.begin(), held.end(), paths.begin(),
                                                [](const auto& song, const auto& path) { return song.file == path; })) {
    begin(game, std::move(paths), held.size());
    return false;
  }
  // A separate loader does the rebuild, which also moves the selection to song 0, so a caller that
  // wants to keep its song has to find it again. This loader is emptied, as it has nothing left to
  // append.
  load_channel_songs(game, channel);
  paths_.clear();
  next_ = 0;
  return true;
}

bool ChannelLoading::run(game::Game& game, std::chrono::microseconds budget) {
  game::LibraryState& library = game.library;
  chart::SongTable& table = game.song_table;
  const auto begun = std::chrono::steady_clock::now();
  for (; next_ < paths_.size(); ++next_) {
    // The clock is read only at every sixteenth song, so a call can overrun its budget by up to
    // sixteen songs. The budget must be above zero: at a multiple of 16 a zero budget returns
    // before adding anything, on each call.
    if (next_ % 16 == 0 && std::chrono::steady_clock::now() - begun >= budget) return false;
    const std::size_t n = next_;
    std::optional<std::string> digest = library::current_digest(game, paths_[n]);
    if (!digest) {
      engine::log_line("selection: cannot read the song file " + paths_[n] + "; it shows the cache's defaults");
      // An unreadable file still gets its table entry, which keeps song n of the table on path n.
      digest = std::string();
    } else if (!library.cache.has_section(*digest)) {
      // Changed since start-up: its header is read now, as the library would have.
      auto at = std::find(library.all_song_files.begin(), library.all_song_files.end(), paths_[n]);
      if (at != library.all_song_files.end()) {
        library::cache_song(game, static_cast<std::size_t>(at - library.all_song_files.begin()), digest);
        library.cache.save_if_changed();
      }
    }
    // Song n comes after the table's last: begin() starts at the table's end.
    table.add_song(library::song_from_cache(game, *digest, paths_[n]), paths_[n],
                   digest->empty() ? 0 : game::read_local_best(bests_, *digest));
  }
  return true;
}

void load_channel_songs(game::Game& game, int channel) {
  ChannelLoading loading;
  loading.start(game, channel);
  // 24 hours stands for no limit: this one call fills the table before it returns.
  loading.run(game, std::chrono::hours(24));
}

}  // namespace selection

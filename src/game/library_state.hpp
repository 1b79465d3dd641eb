#pragma once
// The song library's state for the whole run: the channels with their songs, the song
// cache kept open in memory, the original tune packs the game checks, and the noteskins.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graphics.hpp"
#include "game/original_tunes.hpp"
#include "game/song_cache.hpp"

namespace game {

// A song file's digest as computed at one moment, with what the file looked like then: while
// its size and modification time are the same, the digest still holds.
struct KnownDigest {
  std::string digest;
  std::int64_t size = -1;
  std::int64_t modified = 0;  // nanoseconds of the file clock
};

// The side of a channel's picture on the carousel; a larger picture is read at this size.
inline constexpr int channel_picture_size = 250;

struct LibraryState {
  // Channels, in name order: the folder's name and its picture (its first .png, origin at
  // the centre; an empty picture where the game's built-in channel picture is shown).
  std::vector<std::string> channel_names;
  std::vector<engine::Sprite> channel_pictures;
  // [channel][n]: full path of the n-th song's .ssc file; song numbers are these positions.
  std::vector<std::vector<std::string>> channel_songs;
  // Every song file of every channel in scan order, for filling the cache.
  std::vector<std::string> all_song_files;
  SongCache cache;
  // The digests computed while filling the cache, by song file path, so that opening a
  // channel does not read every file again.
  std::map<std::string, KnownDigest> known_digests;
  // While songs are still being read after start-up: the reading (the song library's own),
  // and how many of the songs listed it has read. Their channels fill as they are read.
  std::shared_ptr<void> song_adding;
  std::size_t songs_read = 0, songs_listed = 0;
  bool adding_songs() const { return song_adding != nullptr; }
  // The original tune packs with their expected digests (the released ones by default).
  std::vector<OriginalTune> tunes = released_tunes();
  // Start-up runs again after each pack is installed; that run checks at once.
  bool tune_just_installed = false;
};

// The sixteen pictures of a noteskin, in the order they are checked.
inline constexpr std::array<std::string_view, 16> noteskin_files = {
    "base.png",           "down_left.png",     "up_left.png",         "center.png",
    "up_right.png",       "down_right.png",    "down_left_body.png",  "up_left_body.png",
    "center_body.png",    "up_right_body.png", "down_right_body.png", "down_left_bottom.png",
    "up_left_bottom.png", "center_bottom.png", "up_right_bottom.png", "down_right_bottom.png"};
inline constexpr int noteskin_base = 0, noteskin_first_tap = 1, noteskin_first_body = 6, noteskin_first_bottom = 11;
inline constexpr int noteskin_up_left = 2;  // the preview of a noteskin is its up-left tap

struct Noteskin {
  std::string name;                    // the folder's name ("builtin" for number 0)
  std::array<std::string, 16> files;   // full paths, empty for a missing file
  std::array<engine::Sprite, 16> own;  // pictures loaded from the folder
  // What play draws for each role: the noteskin's own picture, or the built-in one where
  // its file is missing.
  std::array<const engine::Sprite*, 16> pictures{};
};

struct Noteskins {
  // Number 0 is the built-in noteskin, custom ones follow from 1 in name order.
  std::vector<std::unique_ptr<Noteskin>> skins;
  // Play-time slots: panels 0 down-left .. 4 down-right; 5 to 9 repeat them in double play.
  const engine::Sprite* receptor_row = nullptr;  // the receptors of one pad, over which the beat glows
  std::array<const engine::Sprite*, 10> note_tap{}, note_body{}, note_bottom{};

  // The preview picture of noteskin k (its up-left tap).
  const engine::Sprite* preview(size_t k) const {
    return k < skins.size() ? skins[k]->pictures[noteskin_up_left] : nullptr;
  }
};

}  // namespace game

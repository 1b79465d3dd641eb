#pragma once
// The scan of the channels folder: its channel folders, their pack folders and the song
// files in them, as the library lists them.
#include <string>
#include <vector>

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
void take_channel_listing(game::Game& game, ChannelListing listing);

// Lists every channel of the channels folder with its name, picture and songs, replacing
// what was listed before.
void scan_channels(game::Game& game, const std::string& channels_folder);

}  // namespace library

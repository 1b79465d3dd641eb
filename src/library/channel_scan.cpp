#include "library/channel_scan.hpp"

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "library/channel_pictures.hpp"
#include "library/song_files.hpp"

namespace library {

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

void take_channel_listing(game::Game& game, ChannelListing listing) {
  game::LibraryState& library = game.library;
  library.channel_pictures.clear();
  library.all_song_files.clear();
  for (size_t c = 0; c < listing.names.size(); ++c) {
    library.channel_pictures.push_back(channel_picture(game, game.paths.channels_folder() + "/" + listing.names[c]));
    library.all_song_files.insert(library.all_song_files.end(), listing.songs[c].begin(), listing.songs[c].end());
  }
  library.channel_names = std::move(listing.names);
  library.channel_songs = std::move(listing.songs);
}

void scan_channels(game::Game& game, const std::string& channels_folder) {
  take_channel_listing(game, list_channels(channels_folder));
}

}  // namespace library

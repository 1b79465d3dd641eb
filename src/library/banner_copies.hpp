#pragma once
// The reduced copies of the songs' banners in the cache folder, made once per digest.
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "chart/song_header.hpp"
#include "game/game.hpp"

namespace library {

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
  void find_pictures(chart::SongHeader& song, const std::string& file_path);

 private:
  game::Device& device_;
  const std::string cache_folder_, channels_folder_;
  std::mutex mutex_;
  std::condition_variable made_;
  std::set<std::string> making_;  // digests whose copy a thread is making
};

}  // namespace library

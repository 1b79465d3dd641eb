/*
 * Points a song header at its banner picture and at a small JPEG of it named by the song's digest.
 * The picture's path is checked first, then the copy is made unless the file exists already; a
 * mutex guards the set of digests in work, and waiting threads are woken when one is done.
 */
#include "library/banner_copies.hpp"

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "library/song_files.hpp"

namespace library {
namespace {

constexpr int banner_width = 345, banner_height = 195;

// The BANNER value names a picture in the song folder (or below it); a value that would
// reach outside the folder names no picture.
bool banner_stays_in_folder(const std::string& value) {
  if (value.empty() || value == "notfound" || value.front() == '/' || value.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= value.size()) {
    size_t slash = value.find('/', start);
    // Whole path parts are compared: "a..b/x.png" passes, while "a/../x.png" is refused although
    // it would end up inside the folder.
    if (value.substr(start, slash == std::string::npos ? std::string::npos : slash - start) == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

}  // namespace

void BannerCopies::find_pictures(chart::SongHeader& song, const std::string& file_path) {
  if (!banner_stays_in_folder(song.banner_file)) return;
  const std::string picture = chart::song_folder(file_path) + "/" + song.banner_file;
  if (auto checked = check_song_media(picture, channels_folder_, picture_file_limit); !checked) {
    if (checked.reason() != "is missing")
      engine::log_line("library: the banner " + picture + " " + checked.reason() +
                       "; the song shows the built-in banner");
    return;
  }
  song.background = picture;
  const std::string copy = cache_folder_ + "/" + song.digest + ".jpg";
  {
    std::unique_lock<std::mutex> lock(mutex_);
    made_.wait(lock, [&] { return making_.count(song.digest) == 0; });
    // Looked up after the wait and under the lock: a thread that waited finds the finished copy,
    // or makes it itself if the other one failed.
    if (!engine::file_exists(copy)) {
      making_.insert(song.digest);
      // Resizing runs unlocked so that copies for other digests can be made meanwhile.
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

}  // namespace library

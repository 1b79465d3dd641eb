/*
 * Reads song files on worker threads of lowered priority and hands each result to the caller of
 * take(). read_song() does the work on one file; the workers pick indexes from again_ or next_ and
 * store what they find in results_, which has one slot for each path. mutex_ guards that shared
 * state and is released while a worker reads a file. With no workers, take() does the reading
 * itself.
 */
#include "library/song_readers.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "chart/sm_conversion.hpp"
#include "chart/ssc_reader.hpp"
#include "engine/core/log.hpp"
#include "engine/core/md5.hpp"
#include "library/known_digests.hpp"
#include "library/song_files.hpp"

namespace library {
namespace {
// The song readers' priority below the frame thread's (Linux gives each thread its own).
constexpr int worker_niceness = 5;
}  // namespace

// A null `cached` forces the header to be read. A file that cannot be used comes back with the
// reason in `refusal` and `header` left empty.
SongRead read_song(const std::string& path, const std::unordered_set<std::string>* cached, BannerCopies& banners) {
  SongRead read;
  // The stamp is taken first: a file changed while it is read then looks changed later.
  std::optional<game::KnownDigest> stamp = file_stamp(path);
  FileBytes file = read_regular_file(path, song_file_limit);
  if (!file.bytes) {
    read.refusal = file.refusal;
    return read;
  }
  const std::string digest = engine::md5_hex(*file.bytes);
  // Set before the checks below, so a cached or refused file still returns its digest.
  if (stamp) read.known = game::KnownDigest{digest, stamp->size, stamp->modified};
  if (cached && cached->count(digest)) {
    read.cached = true;
    return read;
  }
  if (auto refusal = text_refusal(*file.bytes)) {
    read.refusal = *refusal;
    return read;
  }
  try {
    // An .sm song is read in the .ssc form; its digest stays that of the file as stored.
    const std::string chart_text = chart::song_file_text(std::move(*file.bytes), path);
    chart::SongHeader song = chart::read_song_header(chart_text, path, digest);
    banners.find_pictures(song, path);
    read.steps_types = chart::tag_values(chart_text, "STEPSTYPE");
    read.densities = chart_densities(song, chart_text);
    if (song.single_meters.empty() && song.double_meters.empty()) {
      const std::string others = chart::other_charts_text(song);
      read.charts_found = others.empty() ? "no chart at all" : others;
    }
    // Moved last: the lines above still use `song`, and an exception from them leaves `header`
    // empty.
    read.header = std::move(song);
  } catch (const std::exception& error) {
    read.refusal = std::string("could not be read: ") + error.what();
  }
  return read;
}

SongReaders::SongReaders(game::Game& game, std::vector<std::string> paths, std::unordered_set<std::string> cached)
    : banners_(game), paths_(std::move(paths)), cached_(std::move(cached)), results_(paths_.size()) {
#ifdef __EMSCRIPTEN__
  const unsigned workers = 0;  // a page has no threads: take() reads each song, one a frame
#else
  const unsigned cores = std::thread::hardware_concurrency();
  // With 8 cores this gives 7 workers; with 1, or with 0 when the count is unknown, it gives 1.
  // The loop below starts no more threads than there are songs.
  const unsigned workers = std::max(1u, cores > 1 ? cores - 1 : 1u);
#endif
  for (unsigned w = 0; w < workers && w < paths_.size(); ++w) threads_.emplace_back([this] { work(); });
}

SongReaders::~SongReaders() {
  {
    // Set under the mutex so that a worker about to sleep cannot miss it. Joining then waits for
    // the files already being read.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// Hands each result over once. With workers, waiting for an index already taken blocks until
// read_again() has it read anew.
std::optional<SongRead> SongReaders::take(size_t index, bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (threads_.empty() && !results_[index]) {
    const auto again = std::find(again_.begin(), again_.end(), index);
    const bool read_again = again != again_.end();
    if (read_again) again_.erase(again);
    results_[index] = read_song(paths_[index], read_again ? nullptr : &cached_, banners_);
  }
  if (wait) read_.wait(lock, [&] { return results_[index].has_value(); });
  std::optional<SongRead> result = std::move(results_[index]);
  // A moved-from optional still holds a value, so the slot is emptied by hand.
  results_[index].reset();
  return result;
}

void SongReaders::read_again(size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    again_.push_back(index);
  }
  wake_.notify_one();
}

void SongReaders::work() {
  // Below the frame thread: where the machine is busy, the frames go first.
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), worker_niceness) != 0)
    engine::log_line(std::string("library: the song readers run at the frame's priority: ") + std::strerror(errno));
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stop_ || !again_.empty() || next_ < paths_.size(); });
    if (stop_) return;
    const bool again = !again_.empty();
    // A repeat leaves next_ where it is, so the first pass still covers each index once.
    const size_t index = again ? again_.front() : next_++;
    if (again) again_.pop_front();
    lock.unlock();
    SongRead read = read_song(paths_[index], again ? nullptr : &cached_, banners_);
    lock.lock();
    results_[index] = std::move(read);
    read_.notify_all();
  }
}

}  // namespace library

/*
 * Fills the song cache from a list of song files and then drops the songs that cannot be played. A
 * fill begins with start, which hands the paths to the readers; run_steps, called once a frame
 * until it returns false, takes the results in list order and stores them through take_song;
 * finish or finish_channel then rebuilds the library's lists from the playable flags. paths_,
 * playable_ and index_ share one numbering throughout. cache_song does the same work for a single
 * song without the readers.
 */
#include "library/cache_fill.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "library/banner_copies.hpp"
#include "library/cache_sections.hpp"
#include "library/channel_scan.hpp"
#include "library/song_readers.hpp"

namespace library {
namespace {

// The cache file is put in place at most this often while a fill runs, and at its end.
constexpr std::chrono::milliseconds cache_save_interval{500};

// The reason continues the sentence after the path, as in "has no pump-single or pump-double
// chart".
void log_left_out(const std::string& path, const std::string& reason) {
  engine::log_line("library: " + path + " " + reason + "; the song is left out");
}

// Puts what reading a song found into the cache, on the frame thread. Nothing when the
// song's cache section did not read back whole: it is removed, and the song must be read
// again without the cache.
std::optional<CacheStep> take_song(game::Game& game, const std::string& path, SongRead& read) {
  if (!read.refusal.empty()) {
    log_left_out(path, read.refusal);
    return CacheStep{};
  }
  game::SongCache& cache = game.library.cache;
  const std::string& digest = read.known->digest;
  CacheStep step;
  // A section already present is kept even when a header was read, as with two folders holding the
  // same file. It must then pass the two checks below, which a section just written skips.
  if (!cache.has_section(digest) && read.header) {
    write_section(cache.add_section(digest), *read.header, read.steps_types, read.densities, path,
                  game.paths.cache_folder());
    step.wrote = true;
  } else if (!cache.has_section(digest) || !section_reads_whole(cache.store(), digest)) {
    engine::log_line("library: the cache section of " + path +
                     " does not read back whole; it is made again from the file");
    cache.remove_section(digest);
    return std::nullopt;
  } else if (!section_in_place(cache.store(), digest, path, game.paths.cache_folder())) {
    engine::log_line("library: the cache section of " + path +
                     " names files in another folder (the songs were moved or copied); it is made again from the file");
    cache.remove_section(digest);
    return std::nullopt;
  }
  if (read.known) game.library.known_digests[path] = *read.known;
  // Asked of the cache, not of what was read, so new and older sections are judged alike.
  step.playable = section_playable(cache.store(), digest);
  if (!step.playable)
    log_left_out(path, "has no pump-single or pump-double chart" +
                           (read.charts_found.empty() ? std::string() : " (" + read.charts_found + ")"));
  return step;
}

}  // namespace

CacheStep cache_song(game::Game& game, size_t index, std::optional<std::string> known_digest) {
  const std::string& path = game.library.all_song_files.at(index);
  game::SongCache& cache = game.library.cache;
  cache.open(game.paths.cache_file());
  // A known digest spares reading the song file, but only while its section is whole and names
  // files where this song lies.
  if (known_digest && cache.has_section(*known_digest) && section_reads_whole(cache.store(), *known_digest) &&
      section_in_place(cache.store(), *known_digest, path, game.paths.cache_folder()))
    return {false, section_playable(cache.store(), *known_digest)};
  BannerCopies banners(game);
  SongRead read = read_song(path, nullptr, banners);
  std::optional<CacheStep> step = take_song(game, path, read);
  // take_song has removed the unusable section by now, so the second reading can write a new one.
  // If that fails too, the song counts as neither written nor playable.
  if (!step) {
    read = read_song(path, nullptr, banners);
    step = take_song(game, path, read);
  }
  return step.value_or(CacheStep{});
}

CacheFill::CacheFill() = default;
// Defined here, where SongReaders is a complete type, as deleting readers_ needs.
CacheFill::~CacheFill() = default;

void CacheFill::start(game::Game& game) { start(game, game.library.all_song_files); }

void CacheFill::start(game::Game& game, std::vector<std::string> paths) {
  game::SongCache& cache = game.library.cache;
  cache.open(game.paths.cache_file());
  index_ = 0;
  wrote_ = false;
  paths_ = std::move(paths);
  playable_.assign(paths_.size(), false);
  // Without this the old readers would live on while the new ones are built, because the
  // assignment destroys them only afterwards.
  readers_.reset();
  readers_ = std::make_unique<SongReaders>(game, paths_, cache.sections());
}

bool CacheFill::run_steps(game::Game& game, std::chrono::microseconds budget) {
  const auto begun = std::chrono::steady_clock::now();
  // When frames do not follow real time, each call waits for one song and takes just that one, so
  // progress per frame does not depend on the speed of reading.
  const bool wait = !game.engine.host().frames_in_real_time();
  while (index_ < total() && readers_) {
    std::optional<SongRead> read = readers_->take(index_, wait);
    if (!read) break;  // not read yet: the next frame looks again
    const std::optional<CacheStep> step = take_song(game, paths_[index_], *read);
    if (!step) {
      // index_ stays where it is, so a later frame takes the same song again from its second
      // reading.
      readers_->read_again(index_);
      break;
    }
    wrote_ = wrote_ || step->wrote;
    playable_[index_] = step->playable;
    ++index_;
    // The budget is checked after a song is stored, so even a budget of zero lets one finished
    // song through per call.
    if (wait || std::chrono::steady_clock::now() - begun >= budget) break;
  }
  // With an interval the write runs beside the frames; finish and finish_channel save without one,
  // which waits for that write and then stores the rest.
  game.library.cache.save_if_changed(cache_save_interval);
  return index_ < total();
}

// Expects a fill started over all_song_files, with channel_songs holding the same songs in the
// same order. Returns how many songs are left.
size_t CacheFill::finish(game::Game& game) {
  readers_.reset();
  game::LibraryState& library = game.library;
  library.cache.save_if_changed();
  std::vector<std::string> names, forcache;
  std::vector<engine::Sprite> pictures;
  std::vector<std::vector<std::string>> channels;
  size_t song = 0;
  for (size_t c = 0; c < library.channel_songs.size(); ++c) {
    std::vector<std::string> kept;
    for (std::string& path : library.channel_songs[c]) {
      // song counts on across the channels: with channels of 2 and 3 songs, the second channel's
      // first song has flag 2. It also counts dropped songs, or later flags would shift.
      if (song < playable_.size() && playable_[song]) kept.push_back(std::move(path));
      ++song;
    }
    if (kept.empty()) continue;
    // Copied before kept is moved into channels below.
    forcache.insert(forcache.end(), kept.begin(), kept.end());
    names.push_back(c < library.channel_names.size() ? std::move(library.channel_names[c]) : std::string());
    pictures.push_back(c < library.channel_pictures.size() ? std::move(library.channel_pictures[c]) : engine::Sprite());
    channels.push_back(std::move(kept));
  }
  library.channel_names = std::move(names);
  library.channel_pictures = std::move(pictures);
  library.channel_songs = std::move(channels);
  library.all_song_files = std::move(forcache);
  return library.all_song_files.size();
}

// The channel's name is also its folder's name. An index out of range throws here, before anything
// is started.
void CacheFill::start_channel(game::Game& game, size_t channel) {
  const std::string& name = game.library.channel_names.at(channel);
  engine::log_line("library: reading the channel " + name + " again");
  start(game, song_files_of_channel(game.paths.channels_folder() + "/" + name));
}

void CacheFill::finish_channel(game::Game& game, size_t channel) {
  readers_.reset();
  game::LibraryState& library = game.library;
  library.cache.save_if_changed();
  // Both are reset because the channel's songs may change and erasing a channel moves the later
  // ones down by one.
  game.selection.channel = game::Selection::no_channel;
  game.song_table.clear();
  if (channel >= library.channel_songs.size()) return;
  std::vector<std::string> kept;
  for (size_t k = 0; k < paths_.size(); ++k)
    if (playable_[k]) kept.push_back(paths_[k]);
  if (kept.empty()) {
    engine::log_line("library: the channel " + library.channel_names[channel] + " has no song left; it is taken out");
    // The three lists are parallel, so the same index goes from each.
    library.channel_songs.erase(library.channel_songs.begin() + static_cast<std::ptrdiff_t>(channel));
    library.channel_names.erase(library.channel_names.begin() + static_cast<std::ptrdiff_t>(channel));
    library.channel_pictures.erase(library.channel_pictures.begin() + static_cast<std::ptrdiff_t>(channel));
  } else {
    engine::log_line("library: the channel " + library.channel_names[channel] + " holds " +
                     std::to_string(kept.size()) + " songs");
    library.channel_songs[channel] = std::move(kept);
  }
  // Rebuilt from all channels, since cache_song and the next full fill number songs by this list.
  library.all_song_files.clear();
  for (const auto& row : library.channel_songs)
    library.all_song_files.insert(library.all_song_files.end(), row.begin(), row.end());
}

std::string no_playable_song_message(const game::Game& game) {
  return "No playable song was found. Put songs with pump-single or pump-double charts into " +
         game.paths.channels_folder() + " and start the game again.";
}

// The index is shown as given: 3 and 120 make "Loading song [3/120]".
std::string loading_song_text(size_t index, size_t total) {
  return "Loading song [" + std::to_string(index) + "/" + std::to_string(total) + "]";
}

}  // namespace library

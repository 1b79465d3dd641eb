/*
 * Keeps an INI file in memory with a set of its section names beside it, which answers whether a
 * digest is known. Adding or removing a section updates the set and marks the copy changed;
 * save_if_changed then writes the whole text, on the calling thread or beside the frames through a
 * future. One such write runs at a time, and a failed one marks the copy changed again.
 */
#include "game/song_cache.hpp"

#include "engine/core/beside_frames.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log.hpp"

namespace game {

void SongCache::open(const std::string& path) {
  if (open_ && store_.path() == path) return;
  finish_writing();
  std::optional<std::string> text = engine::read_file(path);
  if (!text && engine::file_exists(path))
    engine::log_line("library: cannot read the song cache " + path + "; it is rebuilt");
  store_ = engine::IniFile::parse(text.value_or(""));
  store_.set_path(path);
  sections_.clear();
  // The section names, as the store reads them: "[name]" lines, blanks around ignored.
  std::string_view rest = text ? std::string_view(*text) : std::string_view();
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() != '[') continue;
    size_t close = line.rfind(']');
    // For "[abc]" close is 4, so 3 characters after the bracket are taken. Without a closing
    // bracket the rest of the line is the name.
    std::string_view name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r')) name.remove_suffix(1);
    sections_.emplace(name);
  }
  open_ = true;
  changed_ = false;
  last_save_ = std::chrono::steady_clock::now();
}

void SongCache::close() {
  finish_writing();
  store_ = engine::IniFile();
  sections_.clear();
  open_ = changed_ = false;
}

engine::IniFile& SongCache::add_section(std::string_view digest) {
  sections_.emplace(digest);
  changed_ = true;
  return store_;
}

void SongCache::remove_section(std::string_view digest) {
  sections_.erase(std::string(digest));
  store_.delete_section(digest);
  changed_ = true;
}

// Blocks until a running write ends. get() empties the future, so each result is collected once
// and a further call returns true at once.
bool SongCache::finish_writing() {
  if (!writing_.valid()) return true;
  if (writing_.get()) return true;
  changed_ = true;  // written again at the next save
  return false;
}

bool SongCache::save_if_changed(std::chrono::milliseconds min_interval) {
  if (min_interval.count() > 0 && writing_.valid() &&
      writing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return true;  // the last write is still going on
  const bool last_written = finish_writing();
  if (!open_ || !changed_) return last_written;
  const auto now = std::chrono::steady_clock::now();
  // changed_ stays set, so a later call writes what is held back here.
  if (now - last_save_ < min_interval) return true;
  last_save_ = now;
  // Cleared before the write starts: a section added while it runs sets the flag again and is
  // written next time.
  changed_ = false;
  if (min_interval.count() > 0) {
    // The lambda owns copies of path and text, so store_ may change during the write.
    writing_ = engine::run_beside_frames([path = store_.path(), text = store_.text()] {
      if (engine::write_file_atomic(path, text)) return true;
      engine::log_line("library: cannot write the song cache " + path + "; it is written again later");
      return false;
    });
    return true;
  }
  if (!store_.save()) {
    changed_ = true;
    engine::log_line("library: cannot write the song cache " + store_.path() +
                     "; songs are read again at the next start");
    return false;
  }
  return true;
}

}  // namespace game

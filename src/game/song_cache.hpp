#pragma once
// The song cache ssc.cache: one section per song file, named by the file's digest, holding
// its song header. The file is read once and kept in memory; new sections are added to that
// copy and the whole file is put in place again (temporary file and rename) now and then
// and when a fill ends, so a crash leaves the old file or a newer one, never half of one.
#include <chrono>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/core/ini.hpp"

namespace game {

class SongCache {
 public:
  SongCache() = default;
  // What was added and not written yet is written when the game ends.
  ~SongCache() { save_if_changed(); }
  SongCache(const SongCache&) = delete;
  SongCache& operator=(const SongCache&) = delete;

  // Reads the file unless it is open already.
  void open(const std::string& path);
  bool is_open() const { return open_; }
  // Forgets the copy in memory (after the cache folder was emptied).
  void close();

  bool has_section(std::string_view digest) const { return sections_.count(std::string(digest)) != 0; }
  const engine::IniFile& store() const { return store_; }
  // The store for writing a new section; the section counts as added from then on.
  engine::IniFile& add_section(std::string_view digest);

  // Writes the file when sections were added since the last write and at least
  // `min_interval` has passed since then; false (with a log line) when writing failed.
  bool save_if_changed(std::chrono::milliseconds min_interval = std::chrono::milliseconds(0));

 private:
  engine::IniFile store_;
  std::unordered_set<std::string> sections_;
  bool open_ = false, changed_ = false;
  std::chrono::steady_clock::time_point last_save_{};
};

}  // namespace game

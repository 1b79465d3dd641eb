#include "game/song_cache.hpp"

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"

namespace game {

void SongCache::open(const std::string& path) {
  if (open_ && store_.path() == path) return;
  std::optional<std::string> text = engine::read_file(path);
  if (!text && engine::file_exists(path)) engine::log_line("library: cannot read the song cache " + path + "; it is rebuilt");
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
  store_ = engine::IniFile();
  sections_.clear();
  open_ = changed_ = false;
}

engine::IniFile& SongCache::add_section(std::string_view digest) {
  sections_.emplace(digest);
  changed_ = true;
  return store_;
}

bool SongCache::save_if_changed(std::chrono::milliseconds min_interval) {
  if (!open_ || !changed_) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_save_ < min_interval) return true;
  last_save_ = now;
  if (!store_.save()) {
    engine::log_line("library: cannot write the song cache " + store_.path() + "; songs are read again at the next start");
    return false;
  }
  changed_ = false;
  return true;
}

}  // namespace game

/*
 * Computes the MD5 digests of song files and keeps them in the game's library by path, each beside
 * the file's size and modification time, so an unchanged file costs two file system queries
 * instead of a full read.
 */
#include "library/known_digests.hpp"

#include <filesystem>

#include "engine/core/md5.hpp"
#include "library/song_files.hpp"

namespace library {

std::optional<game::KnownDigest> file_stamp(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  const auto modified = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  return game::KnownDigest{"", static_cast<std::int64_t>(size),
                           static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

std::optional<std::string> current_digest(game::Game& game, const std::string& path) {
  // Taken before the bytes are read: a file rewritten in between is stored under its old stamp,
  // which no longer matches at the next call.
  std::optional<game::KnownDigest> stamp = file_stamp(path);
  if (!stamp) return std::nullopt;
  auto& known = game.library.known_digests;
  if (auto it = known.find(path);
      it != known.end() && it->second.size == stamp->size && it->second.modified == stamp->modified)
    return it->second.digest;
  const FileBytes file = read_regular_file(path, song_file_limit);
  if (!file.bytes) return std::nullopt;
  stamp->digest = engine::md5_hex(*file.bytes);
  return (known[path] = std::move(*stamp)).digest;
}

}  // namespace library

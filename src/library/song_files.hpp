#pragma once
// How the library reads what players put into the channels folder. Only regular files are
// read (a FIFO named like a song would block the reader for good, a link to a device would
// never end), only files inside the channels folder (a song's MUSIC or BANNER may name any
// path on the machine), and only up to a size that fits their kind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/checked.hpp"

namespace library {

// The largest file of each kind the game reads: far above any real one, far below what
// would exhaust the memory (music is decoded whole).
inline constexpr std::int64_t song_file_limit = std::int64_t{32} << 20;
inline constexpr std::int64_t picture_file_limit = std::int64_t{32} << 20;
inline constexpr std::int64_t music_file_limit = std::int64_t{64} << 20;

struct FileBytes {
  std::optional<std::string> bytes;  // the whole file, when it could be read
  std::string refusal;               // otherwise why not; it follows the path in a message
};

// The bytes of a regular file of at most `limit` bytes. Never waits on a FIFO or a device.
FileBytes read_regular_file(const std::string& path, std::int64_t limit);

// Whether the game may open `path` for a song: the file must be a regular file inside
// `folder` (links are followed, and where they lead counts) of at most `limit` bytes. The
// reason of a refusal follows the path in a message: "is missing", ...
engine::Checked<> check_song_media(const std::string& path, const std::string& folder, std::int64_t limit);

// Whether a song's music may be opened; a refusal is the sentence the player is shown
// (naming the file). `folder` is where the music must lie.
engine::Checked<> check_music(const std::string& music, const std::string& folder);

// Why an existing folder cannot be listed ("permission denied"), or nothing when it can
// (or does not exist).
std::optional<std::string> folder_listing_refusal(const std::string& folder);

// The first file of the folder, in name order, whose name ends in `extension` (lower
// case; the file's may be any case), or nothing.
std::optional<std::string> first_with_extension(const std::string& folder, std::string_view extension);

// Why a file's text is no chart file at all ("is empty", "is UTF-16 text; ..."), or nothing.
std::optional<std::string> text_refusal(std::string_view text);

// A size in plain words for messages, rounded up: "64 MB", "512 KB", "12 bytes".
std::string size_text(std::int64_t bytes);

}  // namespace library

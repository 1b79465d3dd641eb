#pragma once
// MD5 digests as 32 lowercase hexadecimal digits: the names of songs, cache sections,
// local bests and world records.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string md5_hex(std::string_view bytes);

// Digest of a file's bytes as stored; nothing when the file cannot be read.
std::optional<std::string> md5_file(const std::string& path);

}  // namespace engine

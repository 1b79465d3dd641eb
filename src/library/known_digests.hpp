#pragma once
// The digests of song files, remembered with each file's size and modification time so that
// a file that has not changed is not read again.
#include <optional>
#include <string>

#include "game/game.hpp"

namespace library {

// The size and modification time of a file, with no digest; nothing when it cannot be read.
std::optional<game::KnownDigest> file_stamp(const std::string& path);

// The digest of a song file: the one computed before while the file has not changed since,
// otherwise computed now (and remembered). Nothing when the file cannot be read.
std::optional<std::string> current_digest(game::Game& game, const std::string& path);

}  // namespace library

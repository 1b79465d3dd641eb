#pragma once
// A channel's picture on the carousel: the channel folder's own.
#include <string>

#include "engine/graphics.hpp"
#include "game/game.hpp"

namespace library {

// The channel folder's own picture (its first .png, origin at the centre); none (the
// carousel shows the built-in one then) when it has none that can be shown. The built-in
// picture is not decoded once per channel: a library of a hundred channels would wait for
// it.
engine::Sprite channel_picture(game::Game& game, const std::string& channel_folder);

}  // namespace library

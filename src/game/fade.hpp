#pragma once
// The fade lives in ui/fade.hpp. This header and its name in `game` are kept only for
// select/level_choice.cpp and its tests, which are being changed elsewhere: remove them
// once they include ui/fade.hpp and the level choice passes its target to ui::Fade::start.
#include "ui/fade.hpp"

namespace game {
using Fade = ui::Fade;
}  // namespace game

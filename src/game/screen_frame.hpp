#pragma once
// The screen frame lives in ui/screen_frame.hpp. This header and its names in `game` are
// kept only for select/song_wheel.hpp and online/account_screen.*, which are being changed
// elsewhere: remove them once those include ui/screen_frame.hpp.
#include "ui/screen_frame.hpp"

namespace game {
using Pulse = ui::Pulse;
using ScreenFrame = ui::ScreenFrame;
namespace titles = ui::titles;
}  // namespace game

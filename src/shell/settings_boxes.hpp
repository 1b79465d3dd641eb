#pragma once
// What the settings screens draw their own controls with: the colours of their boxes,
// after the game's pictures, and a box with a centred label.
#include <string_view>

#include "engine/graphics.hpp"

namespace shell {

// The colours of the settings screens' drawn boxes, after the game's pictures.
namespace colours {
inline constexpr engine::Color box = engine::Color::rgb(0x141a3c), cyan = engine::Color::rgb(0x5ff2ff),
                               magenta = engine::Color::rgb(0xff4fd8), gold = engine::Color::rgb(0xffd24a),
                               dim = engine::Color::rgb(0x5a6488);
}

// A box with a centred label, drawn at `scale` around its centre (0.9 while pressed).
void draw_labelled_box(engine::Graphics& g, const engine::Font& font, const engine::Rect& area, std::string_view label,
                       engine::Color outline, double scale = 1, double alpha = 1);

}  // namespace shell

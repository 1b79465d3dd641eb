#pragma once
// Small value types shared by the whole engine: colours, rectangles and key codes.
#include <cstdint>
#include <string>

namespace engine {

struct Color {
  uint8_t r = 255, g = 255, b = 255;
  static constexpr Color rgb(uint32_t hex) { return Color{uint8_t(hex >> 16), uint8_t(hex >> 8), uint8_t(hex)}; }
};

inline constexpr Color white{255, 255, 255};
inline constexpr Color black{0, 0, 0};

struct Rect {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // corners, inclusive, in design-surface units
  bool contains(double x, double y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Key codes. Letters and digits are their upper-case ASCII codes; the others follow the
// virtual key numbers the game's rules are written in (the device's Back arrives as 8).
using Key = int;
namespace keys {
inline constexpr Key backspace = 8;
inline constexpr Key tab = 9;
inline constexpr Key enter = 13;
inline constexpr Key shift = 16;
inline constexpr Key control = 17;
inline constexpr Key escape = 27;
inline constexpr Key space = 32;
inline constexpr Key left = 37;
inline constexpr Key up = 38;
inline constexpr Key right = 39;
inline constexpr Key down = 40;
inline constexpr Key delete_key = 46;
inline constexpr Key numpad0 = 96;  // to numpad0 + 9
inline constexpr Key f1 = 112;
inline constexpr Key f2 = 113;
inline constexpr Key f5 = 116;
inline constexpr Key f11 = 122;
// The device's Back key: Escape and the mouse's back button on the desktop.
inline constexpr Key back = backspace;
// Punctuation keys of a US layout, by the key's place on the keyboard.
inline constexpr Key semicolon = 186, equals = 187, comma = 188, minus = 189, period = 190, slash = 191, grave = 192,
                     left_bracket = 219, backslash = 220, right_bracket = 221, quote = 222;
inline constexpr int count = 256;
}  // namespace keys

// The name a player reads for a key ("Z", "Left", "Keypad 5"); an unnamed key is "Key N".
// engine::key_from_name (input_script.hpp) reads these names back.
std::string key_name(Key key);

}  // namespace engine

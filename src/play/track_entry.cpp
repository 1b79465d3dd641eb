#include "play/track_entry.hpp"

#include <cmath>

#include "engine/engine.hpp"

namespace play {

int PlayObject::animation_frame(const engine::Sprite& sprite, double speed) const {
  if (sprite.frames() <= 1) return 0;
  const auto step = static_cast<long long>(std::floor(static_cast<double>(engine().frame_number()) * speed));
  return static_cast<int>(step % sprite.frames());
}

engine::VerticalFade appearance_fade(Appearance appearance, bool portrait) {
  const double shift = portrait ? 100 : 0;
  switch (appearance) {
    case Appearance::vanish: return {270 + shift, 350 + shift};
    case Appearance::appear: return {350 + shift, 270 + shift};
    case Appearance::none: break;
  }
  // Transparent far above the screen, opaque from there on: no fade on the screen.
  return {-100000, -99999};
}

}  // namespace play

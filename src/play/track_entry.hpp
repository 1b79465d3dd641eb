#pragma once
// What the play screen's objects share: the drawn entries of the track (measure objects and
// holds), the reach into the play state, and the drawing constants of the track.
#include "engine/graphics.hpp"
#include "game/game_object.hpp"
#include "game/play_state.hpp"

namespace play {

using game::PlayState;

// The receptor row's y, and the scale of the note and receptor pictures.
inline constexpr double receptor_y = 80;
inline constexpr double note_scale = 1.2692307692307694;
inline constexpr double mine_scale = 1.1;
// Note pictures step on by this many frames per game frame.
inline constexpr double note_animation_speed = 0.2;

class PlayObject : public game::GameObject {
 protected:
  PlayState& play() const { return game().play; }
  // The frame of an animated picture, running at `speed` frames per game frame.
  int animation_frame(const engine::Sprite& sprite, double speed) const;
};

// A measure object or a hold: draws one block or hold of the rules' track.
class TrackEntry : public PlayObject {
 public:
  explicit TrackEntry(std::size_t index) : index(index) {}
  const std::size_t index;  // in the track's blocks or holds

 protected:
  const rules::Track& track() const { return play().rules->track(); }
};

using game::Appearance;

// The two-point fade of an appearance; `none` is fully visible everywhere.
engine::VerticalFade appearance_fade(Appearance appearance, bool portrait);

}  // namespace play

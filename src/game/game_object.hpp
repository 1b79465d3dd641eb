#pragma once
// The base of the game's objects: an engine object that reaches the game's state.
#include "engine/object.hpp"
#include "game/game.hpp"
#include "game/screen_names.hpp"

namespace game {

class GameObject : public engine::Object {
 protected:
  Game& game() const { return engine().context<Game>(); }
};

}  // namespace game

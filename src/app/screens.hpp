#pragma once
// Every screen of the game, registered with the engine by name.
namespace engine {
class Engine;
}

namespace app {

void register_screens(engine::Engine& engine);

}  // namespace app

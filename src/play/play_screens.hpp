#pragma once
// The screens of a play: the chart loading `loading_steps`, the scroll alignment
// `scrolling_steps` and the results `dance_grade` (the play screen itself is made at run
// time by the loading screen).
namespace engine {
class Engine;
}

namespace play {

void register_play_screens(engine::Engine& engine);

}  // namespace play

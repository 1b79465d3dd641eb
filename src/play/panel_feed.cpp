#include "play/panel_feed.hpp"

#include "engine/engine.hpp"
#include "game/controls.hpp"
#include "game/game.hpp"

namespace play {

std::vector<rules::PanelEvent> frame_panel_events(game::Game& g) {
  std::vector<rules::PanelEvent> events;
  const engine::Input& input = g.engine.input();
  for (int panel = 1; panel <= g.play.layout.panels; ++panel) {
    const engine::Key key = game::panel_key(g, panel);
    const bool pressed = input.key_pressed(key), released = input.key_released(key), down = input.key_down(key);
    // A tap within the frame is a press then a release; a release and a new press leave the
    // panel down.
    if (pressed && released) {
      events.push_back({panel, !down, 0});
      events.push_back({panel, down, 0});
    } else if (pressed || released) {
      events.push_back({panel, pressed, 0});
    }
  }
  return events;
}

}  // namespace play

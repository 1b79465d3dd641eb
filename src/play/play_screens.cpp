/*
 * Registers three screens of 960 by 540, each with a callback that creates the one object the
 * screen starts with; the names are what other code opens them by.
 */
#include "play/play_screens.hpp"

#include "engine/engine.hpp"
#include "play/loading_steps.hpp"
#include "play/results.hpp"
#include "play/scrolling_steps.hpp"

namespace play {

void register_play_screens(engine::Engine& engine) {
  engine.register_screen("loading_steps", 960, 540, [](engine::Screen& s) { s.create<hb_load_steps>(); });
  engine.register_screen("scrolling_steps", 960, 540, [](engine::Screen& s) { s.create<scroll_aligner>(); });
  engine.register_screen("dance_grade", 960, 540, [](engine::Screen& s) { s.create<hb_dance_grade>(); });
}

}  // namespace play

/*
 * Registers screens by name, each 960 by 540 with a function that creates its objects when the
 * screen is built. Where a screen has a frame, it is created before the screen's own object. The
 * placeholders go through the same registration but first ask the engine which names are taken, so
 * their result depends on being called last.
 */
#include "shell/shell_screens.hpp"

#include "engine/engine.hpp"
#include "play/how_to_play.hpp"
#include "shell/credits.hpp"
#include "shell/loading_screen.hpp"
#include "shell/main_menu.hpp"
#include "shell/placeholder_screen.hpp"
#include "shell/screen_frame.hpp"
#include "shell/title_screen.hpp"

namespace shell {

void register_shell_screens(engine::Engine& engine) {
  engine.register_screen("title_screen", 960, 540, [](engine::Screen& s) {
    s.create<hb_screen_frame>(titles::none, "title_background", false);
    s.create<hb_title_screen>();
  });
  engine.register_screen("main_menu", 960, 540, [](engine::Screen& s) {
    s.create<hb_screen_frame>(titles::main_menu);
    s.create<hb_main_menu>();
  });
  engine.register_screen("loading_screen", 960, 540, [](engine::Screen& s) { s.create<hb_screen_loading>(); });
  engine.register_screen("credits", 960, 540, [](engine::Screen& s) {
    s.create<hb_screen_frame>(titles::credits);
    s.create<hb_credits>();
  });
  engine.register_screen("how_to_play", 960, 540, [](engine::Screen& s) { s.create<play::hb_how_play>(); });
}

void register_placeholder_screens(engine::Engine& engine) {
  struct Destination {
    const char* screen;
    int title;
  };
  for (const Destination& d : {Destination{"song_selector", titles::none}, Destination{"ranking", titles::ranking},
                               Destination{"login", titles::login}, Destination{"profile", titles::profile},
                               Destination{"settings", titles::none}}) {
    // A name that is already taken keeps its real screen.
    if (engine.has_screen(d.screen)) continue;
    // The destination is captured by copy, because the list is gone when the function runs; the
    // name it points to is a literal and lasts.
    engine.register_screen(d.screen, 960, 540, [d](engine::Screen& s) {
      s.create<hb_screen_frame>(d.title);
      s.create<hb_placeholder>(d.screen);
    });
  }
}

}  // namespace shell

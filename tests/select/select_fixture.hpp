#pragma once
// The song selection on the headless host: channels of songs written on the spot, the
// library filled from them as start-up fills it, and the player's panels and keys.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/settings_file.hpp"
#include "library/library_fixture.hpp"
#include "library/song_library.hpp"
#include "select/channel_carousel.hpp"
#include "select/command_window.hpp"
#include "select/panel_input.hpp"
#include "select/song_wheel.hpp"
#include "ui/fade.hpp"

namespace select_testing {

using Charts = std::vector<std::pair<const char*, int>>;

struct SelectFixture : library_testing::LibraryFixture {
  SelectFixture() {
    game.settings.tutorial_done = true;
    game.paths.server = "http://127.0.0.1:9";  // nothing answers unless a test starts a server
    game::make_storage_folders(game);
  }

  // A song folder with its chart, banner and a music file.
  std::string song(const std::string& channel, const std::string& title, const Charts& charts) {
    const std::string path = add_song(channel, title, library_testing::ssc_text(title, charts));
    library_testing::write(channels() + "/" + channel + "/" + title + "/song.ogg", "not really music");
    return path;
  }
  // Scans the channels and fills the cache as start-up does.
  void fill_library() {
    library::scan_channels(game, channels());
    library::CacheFill fill;
    fill.start(game);
    while (fill.run_steps(game)) {
    }
    fill.finish(game);
  }
  void open_selection() {
    engine.start(game::screens::song_selection);
    frames(30);  // the intro
  }
  // Opens the shown channel and waits for the wheel's entry to end.
  void open_channel() {
    key(engine::keys::enter);
    frames(8 + 25);
  }
  void key(engine::Key k, int after = 1) {
    host.tap_key(k);
    frames(after);
  }
  // Two keys down `apart` frames after each other (0: in the same frame), then both up.
  void chord(engine::Key first, engine::Key second, int apart, int after = 1) {
    host.key_down(first);
    frames(apart);
    host.key_down(second);
    frames(1);
    host.key_up(first);
    host.key_up(second);
    frames(after);
  }
  void tap(double x, double y) {
    host.touch_down(1, x, y);
    frames(1);
    host.touch_up(1, x, y);
    frames(1);
  }
  selection::ChannelCarousel* carousel() { return engine.screen().find<selection::ChannelCarousel>(); }
  selection::SongWheel* wheel() { return engine.screen().find<selection::SongWheel>(); }
  selection::CommandWindow* window() { return engine.screen().find<selection::CommandWindow>(); }
  int song_number() const { return game.selection.song; }
  std::string shown() { return engine.screen().name(); }
};

}  // namespace select_testing

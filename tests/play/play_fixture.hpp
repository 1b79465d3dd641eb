#pragma once
// A play on the headless host for tests: a chart written from rows, loaded the way the game
// loads it (file, timing lists, stream, scroll alignment, setup), and played frame by frame
// with the keys of the lanes.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "play/conductor.hpp"
#include "play/holds.hpp"
#include "play/measure.hpp"
#include "play/play_command.hpp"
#include "play/touch_pads.hpp"
#include "support/chart_text.hpp"
#include "support/game_fixture.hpp"

namespace play_testing {

struct PlayFixture : testing_support::GameFixture {
  game::PlayState& p = game.play;

  // Loads the chart and opens the play screen; the next frame() is the play's first.
  void load(const std::string& ssc_text, int style = 1) {
    const std::string path = (root / "chart.ssc").string();
    std::ofstream(path, std::ios::binary) << ssc_text;
    ASSERT_EQ(play::select_single_song(game, path, ssc_text, style, 0).reason(), "");
    ASSERT_EQ(play::make_play_screen(game).reason(), "");
    // The engine's very first frame has a fixed length: spend it on an empty screen.
    engine.make_screen("before_play", 960, 540);
    engine.start("before_play");
    engine.goto_screen("play");
    engine.run_frame();
  }
  void frame() { engine.run_frame(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Frames until the row clock has reached `row` (it advances before judging).
  void frames_until(double row) {
    for (int guard = 0; p.clock.position + p.clock.rows_this_frame < row + 1e-9 && guard < 100000; ++guard) frame();
  }
  void press(int lane) { host.tap_key(game::panel_key(game, lane)); }
  void hold(int lane) { host.key_down(game::panel_key(game, lane)); }
  void release(int lane) { host.key_up(game::panel_key(game, lane)); }

  rules::Play& rules() { return *p.rules; }
  // The first hold the rules still have on the track.
  const rules::Hold* screen_hold() {
    for (const rules::Hold& hold : rules().track().holds)
      if (!hold.gone) return &hold;
    return nullptr;
  }
  const std::vector<rules::Block>& blocks() { return rules().track().blocks; }
};

}  // namespace play_testing

// Every screen the game registers, and a play with its results, run on the headless host:
// each picture, font and sound role they ask for must be in the role tables.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/files.hpp"
#include "engine/core/zip.hpp"
#include "game/screen_names.hpp"
#include "play/play_command.hpp"
#include "support/game_fixture.hpp"

namespace {

std::string joined(const std::set<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

TEST(ScreenSweep, EveryScreenAndAPlayAskOnlyForRolesTheTablesHave) {
  testing_support::GameFixture f;
  f.game.paths.server = "http://127.0.0.1:9";  // nothing to fetch from
  // The draw callbacks run every frame (only the rasterising is left out), and they are
  // where the roles are asked for.
  const auto names = f.engine.screen_names();
  ASSERT_GT(names.size(), 10u);
  for (const std::string& name : names) {
    f.engine.start(name);
    f.frames(150);
  }

  // A song of the build's own, played by the bot, then its results.
  const std::string folder = (f.root / "tunes").string();
  ASSERT_TRUE(engine::extract_zip(std::string(PELLOMIRA_BUILT_CONTENT) + "/game_data/PM004.zip", folder).ok);
  const std::string chart = folder + "/PM004/Paper Comets.ssc";
  const std::string text = engine::read_file(chart).value();
  f.game.play.run.autoplay = true;
  ASSERT_EQ(play::select_single_song(f.game, chart, text, 1, 3).reason(), "");
  ASSERT_EQ(play::make_play_screen(f.game).reason(), "");
  f.engine.goto_screen(game::screens::play);
  f.frames(900);
  f.engine.goto_screen(game::screens::results);
  f.frames(200);

  EXPECT_TRUE(f.engine.assets().unknown_roles().empty()) << joined(f.engine.assets().unknown_roles());
}

}  // namespace

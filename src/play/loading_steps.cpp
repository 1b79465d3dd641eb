/*
 * Takes a selected song from the menus to a chart ready for scroll alignment. The loader's create
 * makes the play screen, prepares the music and asks the device for a resized background; timers
 * then load that picture twice and read the chart last. A chart that reads well leads on to the
 * alignment screen, and any refusal goes through refuse_chart. Results pass to the later screens
 * through the shared play state.
 */
#include "play/loading_steps.hpp"

#include <cstdio>
#include <filesystem>

#include "chart/chart_loading.hpp"
#include "chart/ssc_reader.hpp"
#include "chart/text_conventions.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "play/conductor.hpp"
#include "game/game.hpp"

namespace play {
namespace {
constexpr int background_timer = 0, read_timer = 1;
}  // namespace

engine::Screen& create_play_screen(game::Game& g) {
  const bool portrait = game::portrait_play(g);
  engine::Screen& room = g.engine.make_screen(game::screens::play, portrait ? 540 : 960, portrait ? 960 : 540);
  // The play state keeps only a pointer to the screen the engine made, so that later steps can
  // fill it.
  g.play.chart.play_screen = &room;
  return room;
}

// Returns an empty string on success and otherwise the reason for the refusal. A negative
// selection counts as 0. The chart's locator and the song's file come from two separate tables, so
// the song's index is checked against both before either is used. A refused chart leaves the
// offset, lists and alignment as they were.
std::string read_selected_chart(game::Game& g) {
  PlayState& p = g.play;
  const game::Selection& s = g.selection;
  const chart::SongTable& table = g.song_table;
  const auto select = static_cast<std::size_t>(std::max(0, s.song));
  const auto lvl = static_cast<std::size_t>(std::max(0, s.chart));
  const auto& locators = s.style == game::Style::double_play ? table.dchartpos : table.schartpos;
  if (select >= locators.size() || lvl >= locators[select].size()) return "This song has no such chart";
  const auto& channels = g.library.channel_songs;
  const auto channel = static_cast<std::size_t>(std::max(0, s.channel));
  if (channel >= channels.size() || select >= channels[channel].size()) return "The song's file is not in the channel";
  p.chart.file_text = chart::read_file(channels[channel][select]);
  chart::LoadedChart loaded = chart::load_chart(p.chart.file_text, locators[select][lvl], static_cast<int>(s.style));
  if (!loaded.refusal.empty()) return "This chart cannot be played: " + loaded.refusal;
  p.chart.offset = loaded.offset;
  p.chart.song_lists = std::move(loaded.song);
  p.chart.lists = std::move(loaded.lists);
  p.layout.panels = loaded.nmode;
  // The lists must already be in the play state, since the alignment takes its scrolls from there.
  p.chart.alignment = chart::start_scroll_alignment(std::move(loaded.a_steps_file_2), p.chart.lists.a_scrolls);
  p.chart.scrolls_aligned = true;
  return "";
}

// In command mode no menu is there to return to: the reason goes to the error stream and the
// program quits with status 3. Otherwise the player sees it as a toast and returns through the
// loading screen.
void refuse_chart(game::Game& g, const std::string& reason) {
  engine::log_line("play: " + reason);
  if (g.play.run.command_mode) {
    std::fprintf(stderr, "pellomira: %s\n", reason.c_str());
    g.engine.quit(3);
    return;
  }
  g.device.show_toast(reason);
  g.engine.goto_screen(game::screens::loading);
}

void ChartLoader::create() {
  game::Game& g = game();
  PlayState& p = g.play;
  const engine::Screen& room = create_play_screen(g);
  if (room.height() > room.width()) g.device.set_portrait();
  p.chart.background = engine::Sprite{};
  p.chart.background_loaded = false;

  const auto select = static_cast<std::size_t>(std::max(0, g.selection.song));
  const chart::SongTable& table = g.song_table;
  if (select < table.music.size()) g.device.prepare_song(table.music[select]);
  const std::string background = g.paths.cache_folder() + "/background.jpg";
  std::error_code ignored;
  // The last song's picture must go first, or load_background would show it for a song that has
  // none. The error code keeps a failed removal from throwing.
  if (engine::file_exists(background)) std::filesystem::remove(background, ignored);
  if (select < table.background.size() && table.background[select] != chart::undefined)
    g.device.save_resized_jpeg(table.background[select], 960, 540, "background");
  set_timer(background_timer, 120);
}

// With no file the sprite stays invalid but still counts as loaded, and the drawing falls back to
// the default banner.
void ChartLoader::load_background() {
  PlayState& p = play();
  const std::string path = game().paths.cache_folder() + "/background.jpg";
  engine::Sprite loaded;
  if (engine::file_exists(path)) loaded = engine().graphics().load_sprite(path, 1, 0, 0);
  loaded.center_origin();
  // The second load replaces the first: the device may still have been writing it.
  p.chart.background = std::move(loaded);
  p.chart.background_loaded = true;
}

// The background timer fires after 120, 60 and 60: two loads, then a third firing that only starts
// the read timer. With its 60 the chart is read 300 after create, which gives the device time to
// write the picture.
void ChartLoader::on_timer(int index) {
  game::Game& g = game();
  if (index == background_timer) {
    if (background_loads_ < 2) {
      load_background();
      ++background_loads_;
      set_timer(background_timer, 60);
    } else {
      set_timer(read_timer, 60);
    }
    return;
  }
  if (index != read_timer) return;
  const std::string refusal = read_selected_chart(g);
  if (!refusal.empty()) {
    refuse_chart(g, refusal);
    // Without this return the alignment screen would be requested over the one refuse_chart chose.
    return;
  }
  engine().goto_screen(game::screens::scroll_alignment);
}

void ChartLoader::draw(engine::Graphics& g) {
  const PlayState& p = play();
  if (!p.chart.background_loaded) return;
  const engine::Sprite& back = p.chart.background.valid() ? p.chart.background : engine().sprite("banner_default");
  g.draw_sprite_stretched(back, 0, 0, 0, 960, 540);
}

}  // namespace play

/*
 * Runs the screen on which the player has all channels or a single one read again. While the stage
 * is picking, step turns menu input and taps into a chosen row; row 0 asks a question first and
 * goes on in async_dialog, while a channel row starts at once unless songs are still being added.
 * Both ways start fill_, which fill_step advances on a timer until no work is left, then finishes
 * before going to the settings screen. Row 0 stands for all channels, so row n is channel n - 1.
 */
#include "library/reload_song.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/engine.hpp"

namespace library {
namespace {

constexpr int visible_rows = 9;
constexpr double first_row_y = 150, row_height = 32;
constexpr double rows_left = 250, rows_right = 710;

std::string song_count_text(std::size_t songs) { return std::to_string(songs) + (songs == 1 ? " song" : " songs"); }

}  // namespace

int SongReload::rows() const { return 1 + static_cast<int>(game().library.channel_names.size()); }

std::string SongReload::row_text(int row) const {
  if (row == 0) return "All channels";
  const game::LibraryState& library = game().library;
  const auto channel = static_cast<std::size_t>(row - 1);
  return library.channel_names[channel] + "  (" + song_count_text(library.channel_songs[channel].size()) + ")";
}

// Keeps the chosen row in the middle except near the ends. With 21 rows, row 10 shows rows 6 to
// 14, and row 20 would start at 16 but is held at 12. The inner max keeps the upper bound from
// falling below 0 in a short list, which std::clamp requires.
int SongReload::first_shown_row() const {
  return std::clamp(chosen_ - visible_rows / 2, 0, std::max(0, rows() - visible_rows));
}

// The row a tap let go on, if it was on one of the shown rows.
std::optional<int> SongReload::tapped_row() const {
  const int first = first_shown_row(), shown = std::min(rows() - first, visible_rows);
  for (const engine::Touch& touch : engine().input().touches()) {
    if (!touch.released || touch.x < rows_left || touch.x > rows_right) continue;
    // Text is centred on its row's y, so the first row begins half a height higher, at 134. A tap
    // at y 200 is 66 below that, and 66 / 32 gives the third row shown.
    const double from_top = touch.y - (first_row_y - row_height / 2);
    if (from_top < 0 || from_top >= shown * row_height) continue;
    return first + static_cast<int>(from_top / row_height);
  }
  return std::nullopt;
}

void SongReload::step() {
  // Input is ignored during a reload, so chosen_ keeps naming the channel being read.
  if (stage_ != Stage::picking || question_ != 0 || engine().dialogs().open()) return;
  const game::MenuActions& menu = game().panels.menu();
  if (menu.back) {
    engine().play_sound("cue_back_first");
    finish();
    return;
  }
  // Opposite directions pressed in the same frame cancel out.
  const int step = (menu.next || menu.down ? 1 : 0) - (menu.previous || menu.up ? 1 : 0);
  if (step != 0) {
    // The remainder of a negative number is negative in C++, hence the added rows(): with 5 rows,
    // going up from row 0 gives -1, then 4.
    chosen_ = ((chosen_ + step) % rows() + rows()) % rows();
    engine().play_sound("cue_change");
    return;
  }
  // A tap chooses a row (the list follows it, so a tap on the last row shown brings up the
  // next ones); a second tap on the chosen row reloads it.
  const std::optional<int> tapped = tapped_row();
  if (tapped && *tapped != chosen_) {
    chosen_ = *tapped;
    engine().play_sound("cue_change");
    return;
  }
  if (!menu.enter && !tapped) return;
  if (chosen_ == 0) {
    engine().play_sound("cue_selected");
    question_ = engine().dialogs().ask_question("Do you want to reload all the songs?");
  } else if (game().library.adding_songs()) {
    // The songs read in the background go into the channels as they were listed.
    engine().play_sound("cue_back_first");
    game().device.show_toast("The songs are still being added; you can reload one channel when that is done");
  } else {
    engine().play_sound("cue_selected");
    reload_channel(chosen_ - 1);
  }
}

void SongReload::async_dialog(const engine::DialogEvent& event) {
  if (event.id != question_) return;
  // Cleared for either answer, so that after a no the list takes input again.
  question_ = 0;
  if (event.ok) reload_all();
}

void SongReload::reload_all() {
  game::Game& g = game();
  stage_ = Stage::all_channels;
  // Songs still being read after start-up are read again with the rest.
  g.library.song_adding.reset();
  // Closed first: a write of the cache still going on must not bring the file back.
  g.library.cache.close();
  g.device.empty_folder(g.paths.cache_folder());
  game::make_storage_folders(g);
  g.song_table.clear();
  g.selection.song = 0;
  g.selection.channel = -1;
  // The scan runs to its end here; only the reading of the songs is spread over frames by
  // fill_step.
  scan_channels(g, g.paths.channels_folder());
  fill_.start(g);
  fill_timer_.start(1);
}

void SongReload::reload_channel(int channel) {
  stage_ = Stage::one_channel;
  fill_.start_channel(game(), static_cast<std::size_t>(channel));
  fill_timer_.start(1);
}

void SongReload::fill_step() {
  game::Game& g = game();
  // True means that steps remain, so the timer is set again for the next frame.
  if (fill_.run_steps(g)) {
    fill_timer_.start(1);
    return;
  }
  if (stage_ == Stage::one_channel) {
    // The name is copied and searched for again because the channel's place in the list is not
    // relied on after finish_channel; a channel no longer listed is reported with 0 songs.
    const std::string name = g.library.channel_names[static_cast<std::size_t>(chosen_ - 1)];
    fill_.finish_channel(g, static_cast<std::size_t>(chosen_ - 1));
    const auto& names = g.library.channel_names;
    const auto at = std::find(names.begin(), names.end(), name);
    const std::size_t songs = at == names.end() ? 0 : g.library.channel_songs[std::size_t(at - names.begin())].size();
    g.device.show_toast(name + " is read again: " + song_count_text(songs));
  } else if (fill_.finish(g) == 0) {
    engine().dialogs().show_message(no_playable_song_message(g));
  }
  finish();
}

void SongReload::finish() {
  // Set before the screen changes: without a settings screen this one stays, showing the icon and
  // taking no more input.
  stage_ = Stage::done;
  if (engine().has_screen(game::screens::settings)) {
    engine().goto_screen(game::screens::settings);
  } else {
    engine::log_line("library: the songs are reloaded; there is no settings screen in this build to return to");
  }
}

void SongReload::draw(engine::Graphics& g) {
  if (stage_ != Stage::picking) return;
  engine::Engine& e = engine();
  g.draw_text(e.font("font_heading"), 480, 100, "Reload songs", engine::HAlign::center, engine::VAlign::middle);
  const int first = first_shown_row();
  // One past the last row shown, so a value below rows() means there are more rows underneath.
  const int last = std::min(rows(), first + visible_rows);
  for (int row = first; row < last; ++row) {
    const double y = first_row_y + (row - first) * row_height;
    const bool chosen = row == chosen_;
    if (chosen) g.draw_rect({rows_left, y - 14, rows_right, y + 14}, engine::Color{40, 60, 140}, 0.85);
    g.draw_text(e.font(chosen ? "font_text_bold" : "font_text"), 480, y, row_text(row), engine::HAlign::center,
                engine::VAlign::middle, chosen ? engine::white : engine::Color{200, 205, 230});
  }
  const engine::Font& small = e.font("font_small");
  if (first > 0) g.draw_text(small, 480, first_row_y - 26, "more above", engine::HAlign::center, engine::VAlign::middle);
  if (last < rows())
    g.draw_text(small, 480, first_row_y + visible_rows * row_height - 6, "more below", engine::HAlign::center,
                engine::VAlign::middle);
  g.draw_text(small, 480, 462,
              chosen_ == 0 ? "Every channel is read again and the song cache is rebuilt"
                           : "Only this channel's folder is read again",
              engine::HAlign::center, engine::VAlign::middle);
  g.draw_text(small, 480, 484,
              e.host().has_touch_screen()
                  ? "Tap a row to choose it, tap it again to reload it; Back goes back"
                  : "Arrows or the lower panels choose, Enter or the centre panel reloads, Escape goes back",
              engine::HAlign::center, engine::VAlign::middle, engine::white, 0.7);
}

void SongReload::draw_overlay(engine::Graphics& g) {
  if (stage_ == Stage::picking) return;
  g.draw_sprite(engine().sprite("game_icon"), 0, 480, 270);
  const engine::Font& small = engine().font("font_small");
  if (stage_ == Stage::one_channel) {
    // This stage is entered only from a channel row, so chosen_ is at least 1 and the index cannot
    // go below 0.
    g.draw_text(small, 480, 400,
                "Reading " + game().library.channel_names[static_cast<std::size_t>(chosen_ - 1)] + " again: " +
                    std::to_string(fill_.index()) + " of " + song_count_text(fill_.total()),
                engine::HAlign::center, engine::VAlign::middle);
  } else if (fill_.wrote()) {
    g.draw_text(small, 935, 508, loading_song_text(fill_.index(), fill_.total()), engine::HAlign::right);
  }
}

}  // namespace library

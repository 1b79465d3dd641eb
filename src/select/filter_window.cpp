/*
 * Lets the player change the song list's filter and order row by row, working directly on the
 * settings the game holds. Each frame the panel presses either move between rows, enter or leave
 * one, or step the entered row's value. A changed value goes into the settings first and the wheel
 * is then told to show its songs again. Drawing reads the same settings back as text, so the
 * window keeps no copy of the choice. The settings are written to disk only on closing.
 */
#include "select/filter_window.hpp"

#include <algorithm>
#include <array>

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/settings_file.hpp"
#include "select/panel_input.hpp"
#include "select/song_wheel.hpp"

namespace selection {
namespace {

// Indexed by row number, so the titles must stand in the order of Row.
constexpr std::array<const char*, FilterWindow::row_count> row_titles = {
    "Style",      "Lowest level", "Highest level", "Not played yet", "Best grade below",
    "Lowest BPM", "Highest BPM",  "Order"};
constexpr int most_level = 28;
constexpr int lowest_bpm_step = 60, highest_bpm_step = 300, bpm_step = 10;
constexpr const char* grades[] = {"", "SD", "SP", "A", "B", "C", "D"};
// Indexed by the number of the SongOrder value. The length also sets where the order row wraps, so
// a new order needs its name here at the same position.
constexpr const char* order_names[] = {"As in the folder", "Title",       "Artist",         "BPM",
                                       "Highest level",    "Most played", "Recently played"};
constexpr double window_x = 480, window_top = 84, row_height = 38, window_width = 520;

// A value stepped through 0 (no bound) and `first` to `last` in `step`s, wrapping.
int step_bound(int value, int direction, int first, int last, int step) {
  // With 60 to 300 in tens, 300 stepped up gives 310, which becomes 0, and the next step up gives
  // 60. Stepping down from 0 enters at 300.
  if (value == 0) return direction > 0 ? first : last;
  const int next = value + direction * step;
  return next < first || next > last ? 0 : next;
}

template <class T, std::size_t N>
int step_index(int at, int direction, const T (&)[N]) {
  // The length is added because % keeps the sign in C++: from 0 down in a list of 7, -1 + 7 gives
  // 6, not -1.
  return (at + direction + static_cast<int>(N)) % static_cast<int>(N);
}

}  // namespace

std::string FilterWindow::value_text(Row row) const {
  const game::SongListChoice& c = game().settings.song_list;
  const auto bound = [](int value) { return value == 0 ? std::string("Any") : std::to_string(value); };
  switch (row) {
    case Row::style:
      return c.style == game::StyleFilter::any ? "Any" : c.style == game::StyleFilter::single ? "Single" : "Double";
    case Row::lowest_level: return bound(c.lowest_level);
    case Row::highest_level: return bound(c.highest_level);
    case Row::unplayed: return c.unplayed_only ? "Only those" : "Off";
    case Row::grade_below: return c.grade_below.empty() ? "Any" : c.grade_below;
    case Row::lowest_bpm: return bound(c.lowest_bpm);
    case Row::highest_bpm: return bound(c.highest_bpm);
    case Row::order: return order_names[static_cast<int>(c.order)];
  }
  return "";
}

void FilterWindow::create() { opened_frame_ = engine().frame_number(); }

void FilterWindow::step() {
  const PanelInput* panels = screen().find<PanelInput>();
  // Without this wait the F press that opened the window could close it in the same frame.
  if (engine().frame_number() == opened_frame_ || !panels) return;
  if (engine().input().key_pressed('F')) {
    close();
    return;
  }
  if (panels->back_pressed()) {
    engine().play_sound("cue_back_first");
    // Back leaves one level at a time: first the row, then the window. A value changed in the row
    // stays changed.
    if (in_row_) {
      in_row_ = false;
    } else {
      close();
    }
    return;
  }
  const int direction = panels->pressed(Panel::down_right) ? 1 : panels->pressed(Panel::down_left) ? -1 : 0;
  // Tested before the direction, so a centre press in the same frame as a lower panel only enters
  // or leaves the row.
  if (panels->centre_pressed() || panels->second_centre_pressed()) {
    in_row_ = !in_row_;
    engine().play_sound("cue_selected");
  } else if (direction != 0 && in_row_) {
    change_value(direction);
  } else if (direction != 0) {
    row_ = (row_ + direction + row_count) % row_count;
    engine().play_sound("cue_change");
  }
}

void FilterWindow::change_value(int direction) {
  game::SongListChoice& c = game().settings.song_list;
  switch (row()) {
    case Row::style: c.style = static_cast<game::StyleFilter>((static_cast<int>(c.style) + direction + 3) % 3); break;
    case Row::lowest_level: c.lowest_level = step_bound(c.lowest_level, direction, 1, most_level, 1); break;
    case Row::highest_level: c.highest_level = step_bound(c.highest_level, direction, 1, most_level, 1); break;
    case Row::unplayed: c.unplayed_only = !c.unplayed_only; break;
    case Row::grade_below: {
      const int at =
          static_cast<int>(std::find(std::begin(grades), std::end(grades), c.grade_below) - std::begin(grades));
      // A grade that is not in the list is found at the end, 7, which the remainder turns into 0.
      // It then steps as if from the first entry: up gives "SD", down gives "D".
      c.grade_below = grades[step_index(at % static_cast<int>(std::size(grades)), direction, grades)];
      break;
    }
    case Row::lowest_bpm:
      c.lowest_bpm = step_bound(c.lowest_bpm, direction, lowest_bpm_step, highest_bpm_step, bpm_step);
      break;
    case Row::highest_bpm:
      c.highest_bpm = step_bound(c.highest_bpm, direction, lowest_bpm_step, highest_bpm_step, bpm_step);
      break;
    case Row::order:
      c.order = static_cast<game::SongOrder>(step_index(static_cast<int>(c.order), direction, order_names));
      break;
  }
  engine().play_sound("cue_change");
  // Comes after the switch, so the wheel is called with the new value already in the settings.
  if (SongWheel* wheel = screen().find<SongWheel>()) wheel->show_songs();
}

void FilterWindow::close() {
  engine().play_sound("cue_back_second");
  // A failed write only shows a message: the window still goes, and the choice stays in memory.
  if (!game::write_song_list(game())) game().device.show_toast("The song filter could not be saved.");
  destroy();
}

void FilterWindow::draw_overlay(engine::Graphics& g) {
  engine::Engine& e = engine();
  // Eight rows of 38 plus 70 for heading and hint make 374, so the box runs from 84 to 458.
  const double height = row_height * row_count + 70;
  const engine::Rect box{window_x - window_width / 2, window_top, window_x + window_width / 2, window_top + height};
  g.draw_rect(box, engine::black, 0.85);
  g.draw_rect_outline(box, engine::white, 0.9);
  g.draw_text(e.font("font_heading"), window_x, window_top + 22, "Song filter", engine::HAlign::center,
              engine::VAlign::middle);
  for (int r = 0; r < row_count; ++r) {
    // The centre of the row: 144 for the first, 410 for the last.
    const double y = window_top + 60 + r * row_height;
    if (r == row_) {
      g.draw_rect({box.x1 + 10, y - row_height / 2 + 3, box.x2 - 10, y + row_height / 2 - 3},
                  in_row_ ? engine::Color{255, 200, 0} : engine::Color{90, 140, 255}, in_row_ ? 0.45 : 0.35);
    }
    g.draw_text(e.font("font_text_bold"), box.x1 + 24, y, row_titles[r], engine::HAlign::left, engine::VAlign::middle);
    const std::string value = value_text(static_cast<Row>(r));
    const bool arrows = r == row_ && in_row_;
    g.draw_text(e.font("font_text"), box.x2 - 24, y, arrows ? "< " + value + " >" : value, engine::HAlign::right,
                engine::VAlign::middle);
  }
  const char* hint =
      in_row_ ? "Z / C: change    S: done    Q / E: back" : "Z / C: choose a row    S: change it    Q / E: close";
  g.draw_text(e.font("font_small"), window_x, box.y2 - 14, hint, engine::HAlign::center, engine::VAlign::middle,
              engine::white, 0.8);
}

}  // namespace selection

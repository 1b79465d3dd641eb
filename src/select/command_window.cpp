/*
 * Runs the play option window as a state machine and draws it, together with the bottom bar's
 * hints and the column of options in force. Each step() fades the column, advances the animations
 * and only then reads input, so a state that has just finished its motion can take a press in the
 * same frame. read_input() starts the moving states (opening, entering, leaving, closing) and
 * run_animations() ends them. Choices are written to the game's options through apply_entry(), and
 * the drawing reads them back from there.
 */
#include "select/command_window.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "library/noteskins.hpp"
#include "select/board_window.hpp"
#include "select/panel_input.hpp"
#include "select/song_wheel.hpp"
#include "select/stepping.hpp"
#include "select/style_buttons.hpp"

namespace selection {
namespace {

constexpr int label_frames = 90;  // the rotating label turns every 1.5 s
constexpr double window_left = 297.5, window_top = 60, window_height = 378;
// Indexed by row number, as are title_x_ and the frames of the title picture, so a new or moved
// row has to be changed in all three.
constexpr double row_y[option_row_count] = {134, 192, 250, 306, 365, 412};
constexpr double title_lift = 7, state_drop = 15;  // a row's title above its centre, its state below
constexpr double title_rest = 480, title_entered = 400;
constexpr double box_x[3] = {455, 545, 635};
// Nine frames at 10 pixels each make 90, the distance between two entries of box_x, so a neighbour
// arrives exactly where the cursor's value stands at rest.
constexpr int value_slide_length = 9;
}  // namespace

int CommandWindow::entries(int row) const {
  return static_cast<int>(
      row_entries(static_cast<OptionRow>(row), static_cast<int>(game().noteskins.skins.size())).size());
}

// Called by label_timer_; it starts the timer again itself, so once a choice has started it the
// label keeps turning.
void CommandWindow::turn_status_label() {
  game::PlayOptions& o = game().options;
  o.status_label = next_status_label(o.status_label, o);
  label_timer_.start(label_frames);
}

void CommandWindow::step() {
  highlight_.step();
  const SongWheel* wheel = screen().find<SongWheel>();
  // Shown with the level choice, and fading out as the way back to browsing begins.
  const bool level_choice = wheel && (wheel->stage() == SongWheel::Stage::to_level_choice ||
                                      wheel->stage() == SongWheel::Stage::level_choice);
  status_alpha_ = std::clamp(status_alpha_ + (level_choice ? 0.09 : -0.09), 0.0, 1.0);
  // Runs before the returns below, so a window caught in motion finishes even when the level
  // choice ends or the board window opens.
  run_animations();
  // The board window takes the panels while it is open.
  if (!level_choice || screen().exists<BoardWindow>()) return;
  const PanelInput* panels = screen().find<PanelInput>();
  if (!panels) return;
  const engine::Input& in = engine().input();
  const bool button = panels->centre_pressed() || panels->second_centre_pressed() || tapped(in, single_button) ||
                      tapped(in, double_button);
  read_input(button);
}

void CommandWindow::move_cursor(int direction) {
  engine().play_sound("cue_change");
  if (state_ == State::value_choice) {
    // A press during a running slide sounds but is otherwise dropped. cursor_ changes only when
    // run_animations() ends the slide; until then a start tap still applies the old value.
    if (value_slide_ == 0) {
      value_slide_ = direction;
      value_slide_frames_ = 0;
    }
    return;
  }
  cursor_ = wrap(cursor_ + direction, entries(row_));
}

void CommandWindow::read_input(bool button) {
  const PanelInput& panels = *screen().find<PanelInput>();
  const bool previous = panels.pressed(Panel::down_left), next = panels.pressed(Panel::down_right);
  switch (state_) {
    case State::closed:
      if (previous || next) {
        // Even counts wait for down-left, odd ones for down-right. Left, right, right goes 1, 2,
        // 0; the wrong press is not taken as the start of a new sequence. The sixth expected press
        // opens the window. There is no time limit between presses.
        const bool expected = (sequence_ % 2 == 0) ? previous : next;
        sequence_ = expected ? sequence_ + 1 : 0;
        if (sequence_ == open_sequence_length) {
          sequence_ = 0;
          engine().play_sound("cue_window");
          state_ = State::opening;
        }
      }
      return;
    case State::opening: return;
    case State::row_choice:
      if (panels.back_pressed()) {
        engine().play_sound("cue_window");
        state_ = State::closing;
      } else if (previous || next) {
        engine().play_sound("cue_change");
        row_ = wrap(row_ + (next ? 1 : -1), option_row_count);
        // Rows can differ in length and share one cursor: position 4 carried into a row of three
        // values becomes 2.
        cursor_ = std::min(cursor_, entries(row_) - 1);
      } else if (button && row() == OptionRow::reset) {
        // The reset acts at once: every row's state under its title shows what it did.
        engine().play_sound("cue_selected");
        apply_entry(game().options, OptionRow::reset, 0);
        label_timer_.start(label_frames);
      } else if (button) {
        engine().play_sound("cue_enter");
        state_ = State::entering;
      }
      return;
    case State::value_choice:
      if (panels.back_pressed()) {
        engine().play_sound("cue_back");
        state_ = State::leaving;
      } else if (previous || next) {
        move_cursor(next ? 1 : -1);
      } else if (button) {
        engine().play_sound("cue_selected");
        game::PlayOptions& o = game().options;
        if (std::optional<std::string> label = apply_entry(o, row(), cursor_)) {
          o.status_label = *label;
          label_timer_.start(1);
        }
      }
      return;
    case State::entering:
    case State::leaving:
    case State::closing:
      if (previous || next) move_cursor(next ? 1 : -1);
      return;
  }
}

void CommandWindow::run_animations() {
  switch (state_) {
    case State::opening:
      // 50 a frame opens the 378 high window in eight frames: seven give 350 and the last is cut
      // to 378.
      height_ = std::min(window_height, height_ + 50);
      if (height_ >= window_height) state_ = State::row_choice;
      break;
    case State::closing:
      height_ = std::max(0.0, height_ - 50);
      if (height_ <= 0) state_ = State::closed;
      break;
    case State::entering:
      // From 480 to 400 by 12 takes seven frames. row_ changes only in the row choice, so the
      // title that moved out is the one that comes back to rest.
      title_x_[row_] = std::max(title_entered, title_x_[row_] - 12);
      if (title_x_[row_] <= title_entered) state_ = State::value_choice;
      break;
    case State::leaving:
      title_x_[row_] = std::min(title_rest, title_x_[row_] + 12);
      if (title_x_[row_] >= title_rest) state_ = State::row_choice;
      break;
    default: break;
  }
  // Outside the switch, so that a slide begun in the value choice still finishes after the player
  // steps back.
  if (value_slide_ != 0 && ++value_slide_frames_ >= value_slide_length) {
    cursor_ = wrap(cursor_ + value_slide_, entries(row_));
    value_slide_ = 0;
  }
}

void CommandWindow::draw_value(engine::Graphics& g, int entry, double x, double y, double alpha) {
  if (alpha <= 0) return;
  engine::Engine& e = engine();
  const game::Game& gm = game();
  entry = wrap(entry, entries(row_));
  const std::optional<bool> on = entry_on(gm.options, row(), entry);
  double right = x;
  if (row() == OptionRow::noteskin) {
    if (const engine::Sprite* note = gm.noteskins.preview(static_cast<std::size_t>(entry))) {
      // The picture changes every four frames, going round the sprite's own frames: with 6 of
      // them, frame number 26 gives 26 / 4 = 6, then 6 % 6 = 0. The max keeps the remainder from
      // dividing by zero.
      const int frame = static_cast<int>(e.frame_number() / 4) % std::max(1, note->frames());
      g.draw_sprite(*note, frame, x, y, {.xscale = 0.7, .yscale = 0.7, .alpha = alpha});
    }
    right = x + 30;
  } else {
    // The box stretches to the value's full name.
    const engine::Font& font = e.font("font_text");
    const engine::Sprite& box = e.sprite("cw_value_box");
    const std::string name = entry_text(row(), entry).name;
    const double width = g.text_width(font, name) + 16;
    // The box is widened but never shrunk: a 104 pixel name needs 120, so an 80 wide box is scaled
    // by 1.5 and its right edge lies at x + 60.
    const double scale = std::max(1.0, width / std::max(1, box.frame_width()));
    g.draw_sprite(box, 0, x, y, {.xscale = scale, .alpha = alpha});
    g.draw_text(font, x, y, name, engine::HAlign::center, engine::VAlign::middle, engine::white, alpha);
    right = x + box.frame_width() * scale / 2;
  }
  if (on)
    g.draw_text(e.font("font_small"), right + 6, y, *on ? "ON" : "OFF", engine::HAlign::left, engine::VAlign::middle,
                *on ? engine::Color{120, 255, 140} : engine::Color{150, 150, 160}, alpha);
}

void CommandWindow::draw_window(engine::Graphics& g) {
  if (state_ == State::closed) return;
  engine::Engine& e = engine();
  // Only the top height_ pixels of the picture are drawn, so the window rolls down from its top
  // edge.
  g.draw_sprite_part(e.sprite("cw_window"), 0, 0, 0, 365, height_, window_left, window_top);
  // open() is true while closing, hence the second test: the rows are drawn only at full height.
  if (!open() || state_ == State::closing) return;
  const game::PlayOptions& o = game().options;
  const engine::Sprite& titles = e.sprite("cw_row_titles");
  const engine::Font& small = e.font("font_small");
  const bool choosing_value = state_ == State::value_choice;
  for (int r = 0; r < option_row_count; ++r) {
    const double y = row_y[r] - title_lift;
    if (r == row_) {
      // The row under the cursor.
      const engine::Rect band{window_left + 14, row_y[r] - 26, window_left + 351, row_y[r] + 26};
      g.draw_rect(band, engine::Color{56, 228, 255}, 0.12 + 0.12 * highlight_.shown());
      g.draw_rect_outline(band, engine::Color{56, 228, 255}, 0.9);
    }
    if (static_cast<OptionRow>(r) == OptionRow::reset) {
      g.draw_text(e.font("font_text_bold"), title_x_[r], y, "RESET ALL OPTIONS", engine::HAlign::center,
                  engine::VAlign::middle);
    } else {
      g.draw_sprite(titles, r, title_x_[r], y);
      if (r == row_) {
        // The second copy adds its light to the first, so the title glows with the pulse. The
        // blend mode must go back to normal, or what is drawn next would be added too.
        g.set_blend(engine::Blend::additive);
        g.draw_sprite(titles, r, title_x_[r], y, {.alpha = highlight_.shown()});
        g.set_blend(engine::Blend::normal);
      }
    }
    // Under each title what is in force; under the row being chosen in, what its value does.
    if (choosing_value && r == row_) {
      const EntryText text = entry_text(row(), wrap(cursor_, entries(row_)));
      g.draw_text(small, 480, row_y[r] + state_drop, text.name + ": " + text.description, engine::HAlign::center,
                  engine::VAlign::middle, engine::Color{255, 220, 120});
    } else {
      g.draw_text(small, 480, row_y[r] + state_drop, row_state(o, static_cast<OptionRow>(r)), engine::HAlign::center,
                  engine::VAlign::middle, engine::white, 0.75);
    }
  }
  if (!choosing_value) return;
  const double y = row_y[row_] - title_lift;
  const double t = value_slide_frames_;
  const double shift = value_slide_ * -10 * t;
  // value_slide_frames_ stays at 9 after a slide; the last factor cancels it, since otherwise the
  // resting value would be drawn at 1 - 9 * 0.08 = 0.28. The centre value fades faster, by 0.15 a
  // frame, on the way to the previous one.
  const double centre_alpha = std::max(0.0, 1 - t * (value_slide_ < 0 ? 0.15 : 0.08) * (value_slide_ != 0));
  const double incoming = std::min(1.0, t * 0.08);
  draw_value(g, cursor_ - 1, box_x[0] + shift, y, value_slide_ < 0 ? incoming : 0);
  draw_value(g, cursor_, box_x[1] + shift, y, centre_alpha);
  draw_value(g, cursor_ + 1, box_x[2] + shift, y, value_slide_ > 0 ? incoming : 0);
}

void CommandWindow::draw_status_column(engine::Graphics& g) {
  if (status_alpha_ <= 0) return;
  engine::Engine& e = engine();
  const game::Game& gm = game();
  const game::PlayOptions& o = gm.options;
  double y = 150;
  // Each call moves y down by 34: three labels stand at 150, 184 and 218, and the note picture
  // follows at 252 + 6.
  const auto box = [&](const std::string& label) {
    g.draw_sprite(e.sprite("select_status_box"), 0, 906, y, {.alpha = status_alpha_});
    g.draw_text(e.font("font_small"), 906, y, label, engine::HAlign::center, engine::VAlign::middle, engine::white,
                status_alpha_);
    y += 34;
  };
  // Every option in force, then the noteskin's picture.
  for (const std::string& label : active_option_labels(o)) box(label);
  // A negative noteskin would turn into a huge index in the cast, so it counts as 0.
  if (const engine::Sprite* note = gm.noteskins.preview(static_cast<std::size_t>(std::max(0, o.noteskin))))
    g.draw_sprite(*note, 0, 906, y + 6, {.xscale = 0.7, .yscale = 0.7, .alpha = status_alpha_});
}

void CommandWindow::draw_overlay(engine::Graphics& g) {
  engine::Engine& e = engine();
  if (const SongWheel* wheel = screen().find<SongWheel>()) {
    const double bar_y = wheel->bottom_bar_y();
    g.draw_sprite(e.sprite("select_bottom_bar"), 0, 480, bar_y);
    const bool level_choice = wheel->in_level_choice();
    // On a touch screen the corners are the panels: the lower ones move, the upper ones go back.
    const bool touch = e.host().has_touch_screen();
    if (level_choice && !open() && wheel->level_choice().start_taps() > 0) {
      // Armed: the next start tap starts the song.
      g.draw_text_outline(e.font("font_text_bold"), 480, bar_y - 22, 2,
                          touch ? "Tap again to start    Upper corners: cancel" : "Press again to start    Esc, Q/E: cancel",
                          engine::Color{255, 236, 120}, engine::black, engine::HAlign::center, engine::VAlign::middle);
    } else {
      // Later conditions overwrite earlier ones: the song choice hint is the default, the search
      // replaces it, and the level choice replaces both.
      const char* hint = touch ? "Lower corners: song    SINGLE, DOUBLE: level    Upper corners: back"
                               : "Z/C: song    S: single    G: double    Q/E: back    type: search    F: filter    F2: favourite";
      if (wheel->searching()) hint = "Type to search    Left/Right: song    Enter: done    Backspace: erase    Esc: clear";
      if (level_choice && touch)
        hint = open() ? "Lower corners: move    Upper corners: back"
                      : "Lower corners: level    SINGLE or DOUBLE twice: start    Both lower corners: board"
                        "    Upper corners: back";
      else if (level_choice)
        hint = open() ? "Z/C: move    S, Enter: choose    Esc, Q/E: back"
                      : "Z/C: level    S, Enter or G twice: start    P or ZZCCZZCC: practice    B or Z+C: board"
                        "    Q/E: back";
      g.draw_text(e.font("font_small"), 480, bar_y - 22, hint, engine::HAlign::center, engine::VAlign::middle,
                  engine::white, 0.85);
    }
  }
  draw_status_column(g);
  draw_window(g);
}

}  // namespace selection

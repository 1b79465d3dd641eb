/*
 * Edits a working copy of one mode's pad positions, starting from a choice between the two modes.
 * start_editing() fills pieces_ from the play layout; touches, arrow keys and reset then change
 * only these pieces. end_editing() copies them into the settings and stores them, or drops them,
 * and returns to the mode choice. Leaving with changes is asynchronous: step() stands still while
 * save_question_ is set, until async_dialog() brings the answer. The order of pieces_ matters
 * throughout, as it gives the pad numbers, the drawing order and the keyboard's order.
 */
#include "shell/pad_positions.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "game/settings_file.hpp"
#include "play/touch_pads.hpp"
#include "play/track_entry.hpp"

namespace shell {
namespace {

// The pads of each mode in the stored table: 1 to 6 single, 7 to 16 double.
constexpr int first_pad(PadMode mode) { return mode == PadMode::single ? 1 : 7; }
// Both ends are inclusive, giving six pads for single and ten for double.
constexpr int last_pad(PadMode mode) { return mode == PadMode::single ? 6 : 16; }

// The arrow keys move the chosen pad a little a press; held, it runs after a moment.
constexpr double key_step = 2, running_step = 6;
constexpr int frames_before_running = 15;

}  // namespace

// The order counts: control 0 is single and 1 is double, both in step() and for the picture frames
// in draw().
PadPositions::PadPositions() : mode_buttons_({single_button, double_button}) {}

void PadPositions::start_editing(PadMode mode) {
  editing_ = true;
  mode_ = mode;
  pieces_.clear();
  // The pads as play lays them out, without the mirror: the same pictures and touch areas.
  const auto layout = play::touch_pad_layout(game(), mode == PadMode::double_play, false, false);
  for (size_t i = 0; i < layout.size(); ++i) {
    const play::TouchPad& pad = layout[i];
    Piece piece;
    // Relies on the layout listing the pads in table order: in double play index 0 is pad 7 and
    // index 9 is pad 16.
    piece.pad = first_pad(mode) + int(i);
    piece.x = pad.x;
    piece.y = pad.y;
    // Made relative to the pad's place, so it needs no update when the piece moves: a pad at 100
    // with an area from 60 to 140 keeps -40 to 40.
    piece.region = {pad.region.x1 - pad.x, pad.region.y1 - pad.y, pad.region.x2 - pad.x, pad.region.y2 - pad.y};
    piece.picture = pad.picture;
    piece.mirrored = pad.mirrored;
    pieces_.push_back(piece);
  }
  chosen_ = 0;
  arrow_frames_ = 0;
}

// Compares exactly, so a pad brought back to precisely its stored place does not count as moved.
bool PadPositions::changed() const {
  const game::Settings& s = game().settings;
  for (const Piece& piece : pieces_) {
    if (piece.x != s.pad_x[piece.pad] || piece.y != s.pad_y[piece.pad]) return true;
  }
  return false;
}

// Touches only the working copy, so answering no to the save question also undoes a reset.
void PadPositions::reset_pieces() {
  for (Piece& piece : pieces_) {
    piece.x = game::default_pad_x[piece.pad];
    piece.y = game::default_pad_y[piece.pad];
  }
}

void PadPositions::end_editing(bool save) {
  if (save) {
    // The settings take the new places first, since write_pad_centres() is given only the game and
    // a range of pad numbers. The other mode's pads lie outside that range.
    game::Settings& s = game().settings;
    for (const Piece& piece : pieces_) {
      s.pad_x[piece.pad] = piece.x;
      s.pad_y[piece.pad] = piece.y;
    }
    if (!game::write_pad_centres(game(), first_pad(mode_), last_pad(mode_)))
      game().device.show_toast("Your settings could not be saved.");
  }
  pieces_.clear();
  editing_ = false;
}

void PadPositions::async_dialog(const engine::DialogEvent& event) {
  // Answers to other dialogs are ignored. Clearing the id lets step() run again.
  if (event.id != save_question_) return;
  save_question_ = 0;
  end_editing(event.ok);
}

void PadPositions::step() {
  if (left_ || save_question_ != 0) return;
  const engine::Input& in = engine().input();
  if (game().panels.menu().back) {
    if (editing_ && changed()) {
      // Only asks; the pieces stay as they are until the answer arrives.
      save_question_ = engine().dialogs().ask_question("Save changes?");
    } else if (editing_) {
      end_editing(false);
    } else {
      left_ = true;
      engine().goto_screen(game::screens::settings);
    }
    return;
  }
  if (!editing_) {
    const int chosen = mode_buttons_.update(in, game().panels.menu()).control;
    if (chosen >= 0) start_editing(chosen == 0 ? PadMode::single : PadMode::double_play);
    // Ends the frame here, so the touch that chose the mode cannot also act on a pad or on reset.
    return;
  }
  for (const engine::Touch& t : in.touches()) {
    if (t.pressed && reset_button.contains(t.x, t.y)) {
      // Reset acts on the press, not on the release; the flag only draws the button shrunk.
      reset_pressed_ = true;
      reset_pieces();
    }
    if (t.released) reset_pressed_ = false;
  }
  if (in.key_pressed(engine::keys::delete_key)) reset_pieces();
  move_chosen_by_keys();
  drag_pieces();
}

// The first frame moves the pad by 2 pixels, frames 2 to 15 leave it still, and from frame 16 it
// runs at 6 a frame. Opposite arrows cancel out and restart the count.
void PadPositions::move_chosen_by_keys() {
  const engine::Input& in = engine().input();
  // Also keeps the remainder below from dividing by zero.
  if (pieces_.empty()) return;
  if (in.key_pressed(engine::keys::tab) || in.key_pressed(engine::keys::enter))
    chosen_ = (chosen_ + 1) % int(pieces_.size());
  // A key pressed and let go within one frame still moves the pad.
  const auto arrow = [&](engine::Key key) { return int(in.key_down(key) || in.key_pressed(key)); };
  const int dx = arrow(engine::keys::right) - arrow(engine::keys::left);
  const int dy = arrow(engine::keys::down) - arrow(engine::keys::up);
  if (dx == 0 && dy == 0) {
    arrow_frames_ = 0;
    return;
  }
  const bool pressed_now = in.key_pressed(engine::keys::left) || in.key_pressed(engine::keys::right) ||
                           in.key_pressed(engine::keys::up) || in.key_pressed(engine::keys::down);
  double step = 0;
  // The count goes up on each frame that gets here, whichever branch is taken. Another arrow
  // pressed during a hold gives one small step, without a new wait.
  if (arrow_frames_++ == 0 || pressed_now) {
    step = key_step;
  } else if (arrow_frames_ > frames_before_running) {
    step = running_step;
  }
  Piece& piece = pieces_[std::size_t(chosen_)];
  // The whole pad stays on the screen.
  piece.x = std::clamp(piece.x + dx * step, -piece.region.x1, 960 - piece.region.x2);
  // The limits come from the touch area: with -40 to 40 around the pad, y stays between 40 and
  // 500.
  piece.y = std::clamp(piece.y + dy * step, -piece.region.y1, 540 - piece.region.y2);
}

// A piece follows a pointer only while the pointer stays on it: a drag too fast for it
// leaves it behind, and pressing it again picks it up.
void PadPositions::drag_pieces() {
  for (const engine::Touch& t : engine().input().touches()) {
    // The reset button has priority over a pad lying on it.
    if (t.pressed && !reset_button.contains(t.x, t.y)) {
      // The piece drawn on top takes the press.
      for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it) {
        if (it->region.contains(t.x - it->x, t.y - it->y)) {
          it->dragged = true;
          it->touch = t.id;
          break;
        }
      }
    }
    // Runs after the press test, so a piece moves in the very frame it is picked up. dragged stays
    // set until the release: a pointer that comes back onto the piece while still down moves it
    // again.
    for (Piece& piece : pieces_) {
      if (!piece.dragged || piece.touch != t.id) continue;
      if (t.released) {
        piece.dragged = false;
      } else if (piece.region.contains(t.x - piece.x, t.y - piece.y)) {
        // The piece's own place goes to the pointer, without keeping the offset of the grab. With
        // an area of 40 to each side, a pointer 30 away pulls it along and one 70 away leaves it.
        piece.x = t.x;
        piece.y = t.y;
      }
    }
  }
}

void PadPositions::draw(engine::Graphics& g) {
  if (!editing_) {
    g.draw_text(engine().font("font_text"), 480, 200,
                "Select the steps mode that you want to customize:", engine::HAlign::center, engine::VAlign::middle);
    const engine::Sprite& modes = engine().sprite("step_editor_mode_buttons");
    for (int i = 0; i < 2; ++i) {
      const double s = mode_buttons_.scale(i);
      g.draw_sprite(modes, i, i == 0 ? 380 : 580, 290, {.xscale = s, .yscale = s});
    }
    mode_buttons_.draw_focus(g, 1, colours::cyan);
  }
}

void PadPositions::draw_overlay(engine::Graphics& g) {
  if (!editing_) return;
  g.draw_sprite(engine().sprite("lifebar_frame"), 0, 480, 22);
  // The receptor row of the noteskin chosen for play (the built-in one before any play).
  const game::Noteskins& skins = game().noteskins;
  // receptor_row may be null, so the built-in sprite stands in for it.
  const engine::Sprite& receptors = skins.receptor_row ? *skins.receptor_row : engine().sprite("noteskin_receptors");
  const engine::DrawParams scaled{.xscale = play::note_scale, .yscale = play::note_scale};
  if (mode_ == PadMode::single) {
    g.draw_sprite(receptors, 0, 480, play::receptor_y, scaled);
  } else {
    g.draw_sprite(receptors, 0, 319, play::receptor_y, scaled);
    g.draw_sprite(receptors, 0, 639, play::receptor_y, scaled);
  }
  const double reset_scale = reset_pressed_ ? 0.9 : 1;
  g.draw_sprite(engine().sprite("step_editor_reset"), 0, 480, 270, {.xscale = reset_scale, .yscale = reset_scale});
  // Drawn in list order, the last on top; drag_pieces() searches backwards to match. Frame 1 is
  // the picture of a dragged pad.
  for (const Piece& piece : pieces_) {
    g.draw_sprite(engine().sprite(piece.picture), piece.dragged ? 1 : 0, piece.x, piece.y, {.mirror = piece.mirrored});
  }
  if (!pieces_.empty()) {
    const Piece& chosen = pieces_[std::size_t(chosen_)];
    ui::draw_focus_outline(g,
                           {chosen.x + chosen.region.x1, chosen.y + chosen.region.y1, chosen.x + chosen.region.x2,
                            chosen.y + chosen.region.y2},
                           1, colours::cyan);
  }
  // Narrow lines between the pads of double play.
  const engine::Font& small = engine().font("font_small");
  const char* const keyboard_hints[] = {"Drag a pad, or move the outlined one",
                                        "with the arrow keys; Tab or Enter: next pad", "Delete: reset; Escape: leave"};
  const char* const touch_hints[] = {"Drag a pad with your finger", "to where your hand rests;",
                                     "Back leaves and asks to keep the change"};
  // Both hint arrays need the same length: one reference binds to either, and the loop reads three
  // lines.
  const auto& hints = engine().host().has_touch_screen() ? touch_hints : keyboard_hints;
  for (int i = 0; i < 3; ++i)
    g.draw_text(small, 480, 322 + 20 * i, hints[i], engine::HAlign::center, engine::VAlign::middle, engine::white, 0.7);
}

}  // namespace shell

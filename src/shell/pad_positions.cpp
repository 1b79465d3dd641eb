#include "shell/pad_positions.hpp"

#include "engine/engine.hpp"
#include "game/settings_file.hpp"
#include "play/touch_pads.hpp"
#include "play/track_entry.hpp"

namespace shell {
namespace {

// The pads of each mode in the stored table: 1 to 6 single, 7 to 16 double.
constexpr int first_pad(PadMode mode) { return mode == PadMode::single ? 1 : 7; }
constexpr int last_pad(PadMode mode) { return mode == PadMode::single ? 6 : 16; }

}  // namespace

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
    piece.pad = first_pad(mode) + int(i);
    piece.x = pad.x;
    piece.y = pad.y;
    piece.region = {pad.region.x1 - pad.x, pad.region.y1 - pad.y, pad.region.x2 - pad.x, pad.region.y2 - pad.y};
    piece.picture = pad.picture;
    piece.mirrored = pad.mirrored;
    pieces_.push_back(piece);
  }
}

void PadPositions::reset_pieces() {
  for (Piece& piece : pieces_) {
    piece.x = game::default_pad_x[piece.pad];
    piece.y = game::default_pad_y[piece.pad];
  }
}

void PadPositions::end_editing(bool save) {
  if (save) {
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
  if (event.id != save_question_) return;
  save_question_ = 0;
  end_editing(event.ok);
}

void PadPositions::step() {
  if (left_ || save_question_ != 0) return;
  const engine::Input& in = engine().input();
  if (game().panels.menu().back) {
    if (editing_) {
      save_question_ = engine().dialogs().ask_question("Save changes?");
    } else {
      left_ = true;
      engine().goto_screen(game::screens::settings);
    }
    return;
  }
  if (!editing_) {
    const int chosen = mode_buttons_.update(in, game().panels.menu());
    if (chosen >= 0) start_editing(chosen == 0 ? PadMode::single : PadMode::double_play);
    return;
  }
  for (const engine::Touch& t : in.touches()) {
    if (t.pressed && reset_button.contains(t.x, t.y)) {
      reset_pressed_ = true;
      reset_pieces();
    }
    if (t.released) reset_pressed_ = false;
  }
  drag_pieces();
}

// A piece follows a pointer only while the pointer stays on it: a drag too fast for it
// leaves it behind, and pressing it again picks it up.
void PadPositions::drag_pieces() {
  for (const engine::Touch& t : engine().input().touches()) {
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
    for (Piece& piece : pieces_) {
      if (!piece.dragged || piece.touch != t.id) continue;
      if (t.released) {
        piece.dragged = false;
      } else if (piece.region.contains(t.x - piece.x, t.y - piece.y)) {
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
    mode_buttons_.draw_focus(g, 1);
  }
}

void PadPositions::draw_overlay(engine::Graphics& g) {
  if (!editing_) return;
  g.draw_sprite(engine().sprite("lifebar_frame"), 0, 480, 22);
  // The receptor row of the noteskin chosen for play (the built-in one before any play).
  const game::Noteskins& skins = game().noteskins;
  const engine::Sprite& receptors = skins.recei ? *skins.recei : engine().sprite("recei");
  const engine::DrawParams scaled{.xscale = play::note_scale, .yscale = play::note_scale};
  if (mode_ == PadMode::single) {
    g.draw_sprite(receptors, 0, 480, play::receptor_y, scaled);
  } else {
    g.draw_sprite(receptors, 0, 319, play::receptor_y, scaled);
    g.draw_sprite(receptors, 0, 639, play::receptor_y, scaled);
  }
  const double reset_scale = reset_pressed_ ? 0.9 : 1;
  g.draw_sprite(engine().sprite("step_editor_reset"), 0, 480, 270, {.xscale = reset_scale, .yscale = reset_scale});
  for (const Piece& piece : pieces_) {
    g.draw_sprite(engine().sprite(piece.picture), piece.dragged ? 1 : 0, piece.x, piece.y, {.mirror = piece.mirrored});
  }
  g.draw_text(engine().font("font_small"), 480, 330, "Drag the pads; Escape asks to save them", engine::HAlign::center,
              engine::VAlign::middle, engine::white, 0.7);
}

}  // namespace shell

/*
 * Draws the notes of one block of the rules' track and changes nothing in it. draw_overlay works
 * out from the clock's scroll speed and the block's scroll factor which rows can be on the screen,
 * then hands the cells of those rows that are not '0' to draw_cell. That turns the letter into a
 * sprite and a way of fading, and drops the letters it does not know. No result is kept from one
 * frame to the next.
 */
#include "play/measure.hpp"

#include <algorithm>
#include <cmath>

#include "chart/note_letters.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"

namespace play {

void Measure::draw_cell(engine::Graphics& g, char cell, int panel, double y) {
  const PlayState& p = play();
  const game::Game& gm = game();
  bool mine = false;
  Appearance appearance = gm.options.appearance;
  switch (cell) {
    case '1':
    case 'F': break;
    case 'A':
    case 'D': appearance = Appearance::vanish; break;
    case 'J':
    case 'K': appearance = Appearance::appear; break;
    case 'M':
    case 'Y': mine = true; break;
    case 'H':
    case 'I': mine = true, appearance = Appearance::vanish; break;
    case 'Q':
    case 'R': mine = true, appearance = Appearance::appear; break;
    default: return;  // nothing, hidden notes, and the hold cells the holds draw
  }
  // A mine has the same picture on each panel, while a tap takes the noteskin's picture for its
  // own panel; a null entry there draws nothing.
  const engine::Sprite* sprite = mine ? &engine().sprite("play_mine") : gm.noteskins.note_tap[panel];
  if (sprite == nullptr) return;
  engine::DrawParams params;
  params.xscale = params.yscale = mine ? mine_scale : note_scale;
  const double x = p.layout.first_lane_x + 64 * panel;
  const int frame = animation_frame(*sprite, note_animation_speed);
  if (appearance == Appearance::none) {
    g.draw_sprite(*sprite, frame, x, y, params);
  } else {
    g.draw_sprite_faded(*sprite, frame, x, y, params, appearance_fade(appearance, p.layout.portrait));
  }
}

void Measure::draw_overlay(engine::Graphics& g) {
  const PlayState& p = play();
  const rules::Block& b = block();
  if (!b.active || b.rows.empty()) return;
  const rules::Clock& clock = p.clock;
  const double last_row = static_cast<double>(b.rows.size() - 1);
  double from = 0, to = last_row;
  if (std::abs(clock.scroll_speed) < 1e-9) {
    // Speed 0: every note stands on the receptor row; show the rows about to be judged.
    std::size_t first = 0, last = 0;
    b.judged_rows(clock, p.layout.height, first, last);
    from = static_cast<double>(first);
    to = std::min(last_row, std::ceil(b.row_at_distance(4 * chart::positions_per_beat, clock)));
  } else if (b.scroll_factor == 0) {
    // A frozen block has every row at its scroll_start.
    const double y = receptor_y + clock.scroll_speed * (b.scroll_start - clock.scroll_position);
    if (y < -66 || y > p.layout.height + 66) return;
  } else {
    // With a receptor line at y 80, the two distances stand for y -66 (80 - 146) and y height +
    // 66, a margin of 66 beyond both screen edges.
    from = std::floor(b.row_at_scroll_distance(-146 / clock.scroll_speed, clock));
    to = std::ceil(b.row_at_scroll_distance((p.layout.height + 66 - 80) / clock.scroll_speed, clock));
    // Clamp before the loop casts to size_t: a negative row has no valid unsigned value, and one
    // past last_row would index outside b.rows.
    from = std::clamp(from, 0.0, last_row);
    to = std::clamp(to, 0.0, last_row);
    // A negative speed swaps the two ends.
    if (from > to) std::swap(from, to);
  }
  for (double r = to; r >= from; --r) {
    const auto row = static_cast<std::size_t>(r);
    const std::string& notes = b.rows[row];
    const double y = receptor_y + clock.scroll_speed * b.row_scroll_distance(r, clock);
    const std::size_t cells = rules::row_cells(notes, p.layout.panels);
    for (std::size_t i = 0; i < cells; ++i) {
      if (notes[i] != '0') draw_cell(g, notes[i], static_cast<int>(i), y);
    }
  }
}

}  // namespace play

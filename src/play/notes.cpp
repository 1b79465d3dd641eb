/*
 * Scrolls, judges and draws one block of note rows. In step a block takes over the track's
 * scrolling once the clock reaches its start; end_step then judges the rows near the receptor
 * against the lanes' input, and draw_overlay shows what is left of them. Judging and drawing share
 * the row strings: judging writes '0', 'F' or a trailing "*" into them, and drawing reads the
 * result. The distance methods turn row numbers into distances from the clock and back, in
 * judgement terms or in scroll terms. A mine that is hit raises a MineFlash, which fades by
 * itself.
 */
#include "play/notes.hpp"

#include <algorithm>
#include <cmath>

#include "chart/note_letters.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"
#include "play/judgement.hpp"
#include "play/timing_effects.hpp"

namespace play {
namespace {

using chart::is_one_of;
namespace letters = chart::letters;

}  // namespace

std::size_t row_cells(const std::string& row, int panels) {
  const std::size_t star = row.find('*');
  // find gives npos when there is no star, so the smallest of the three limits holds: for 5 panels
  // "0110*" has 4 cells and "0110010000" has 5.
  return std::min<std::size_t>(std::min(star, row.size()), static_cast<std::size_t>(panels));
}

bool row_complete(const std::string& row, int panels) {
  const std::size_t cells = row_cells(row, panels);
  for (std::size_t i = 0; i < cells; ++i) {
    if (!is_one_of(row[i], letters::untaken)) return false;
  }
  return true;
}

double Measure::row_distance(double i) const {
  // At 4 rows per beat, row 6 lies 1.5 beats after start_position. The result is positive while
  // the row is still to come and negative once it has passed; row_at_distance is the exact
  // inverse.
  return start_position + chart::positions_per_beat * i / rows_per_beat - play().clock.position;
}
double Measure::row_at_distance(double d) const {
  return (play().clock.position - start_position + d) * rows_per_beat / chart::positions_per_beat;
}
double Measure::row_scroll_distance(double i) const {
  return scroll_start + chart::positions_per_beat * scroll_factor * i / rows_per_beat - play().clock.scroll_position;
}
double Measure::row_at_scroll_distance(double d) const {
  // Divides by scroll_factor, so a block with factor 0 must not get here; draw_overlay handles
  // that case first.
  return (play().clock.scroll_position - scroll_start + d) * rows_per_beat /
         (chart::positions_per_beat * scroll_factor);
}

void Measure::step() {
  PlayState& p = play();
  // A block that starts before the one now scrolling only marks itself as done. When one frame
  // passes the starts of several blocks, the latest start therefore wins whatever order their
  // steps run in, and an earlier block cannot pull the scroll back.
  if (start_position < p.clock.block_start_row) took_over_scroll = true;
  if (!took_over_scroll && start_position <= p.clock.position) {
    p.clock.block_scroll_speed = std::abs(scroll_factor);
    p.clock.block_start_row = start_position;
    p.clock.block_scroll_span = scroll_end - scroll_start;
    p.clock.block_scroll_start = scroll_start;
    took_over_scroll = true;
    // The scroll position is worked out again here, so that it fits the block values just written
    // within the same frame.
    update_scroll_position(p);
  }
}

void Measure::end_step() {
  if (!play().clock.song_ended) judge_rows();
}

void Measure::judged_rows(std::size_t& first, std::size_t& last) const {
  const PlayState& p = play();
  const double size = static_cast<double>(rows.size());
  // The range reaches 66 positions past windows[5], so a row is still looked at just after it
  // crosses the miss limit.
  const double from = std::max(std::floor(row_at_distance(-66 - p.clock.windows[5])), 0.0);
  const double to = std::min(
      {std::ceil(row_at_distance(p.clock.windows[4])), std::ceil(row_at_distance(p.layout.height + 66)), size});
  // A block wholly behind or ahead of the range gives first == last, an empty range, with first
  // never above size. From 3 and to 7 give rows 3 to 6.
  first = static_cast<std::size_t>(std::min(from, size));
  last = to > from ? static_cast<std::size_t>(to) : first;
}

bool Measure::row_waits_for_delay(std::size_t row) const {
  const PlayState& p = play();
  return p.effects.has_next_delay && row_position(row) >= p.effects.next_delay_row;
}

void Measure::judge_rows() {
  PlayState& p = play();
  std::size_t first = 0, last = 0;
  judged_rows(first, last);
  const double r2 = p.clock.windows[2], r4 = p.clock.windows[4], r5 = p.clock.windows[5];
  for (std::size_t row = first; row < last; ++row) {
    if (row_waits_for_delay(row)) continue;
    std::string& notes = rows[row];
    if (row_is_marked(notes)) continue;
    const double y = std::round(row_distance(static_cast<double>(row)));
    const std::size_t cells = row_cells(notes, p.layout.panels);
    bool pressed = false;
    for (std::size_t i = 0; i < cells; ++i) {
      const int lane = static_cast<int>(i) + 1;
      const char cell = notes[i];
      if (-r4 <= y && y <= r4) {
        // A plain '1' is taken only while nothing has been judged this frame; the letters in
        // letters::pressed have no such limit.
        if (p.lanes.pressed[lane] &&
            ((cell == '1' && !p.clock.judged_this_frame) || is_one_of(cell, letters::pressed))) {
          notes[i] = '0';
          if (is_one_of(cell, letters::mines)) {
            auto* overlay = screen().find<MineFlash>();
            if (overlay == nullptr) overlay = &screen().create<MineFlash>();
            overlay->alpha = 1;
            p.counters.life -= 30;
          }
          if (std::abs(y) <= r2) p.counters.receptor_flash[i] = 0;
          // The press that empties the row decides the judgement for the whole row, from its own
          // distance y. On a Good or a Bad only this last cell becomes 'F', which draw_cell shows
          // as a tap again; cells taken earlier stay '0'.
          if (row_complete(notes, p.layout.panels)) {
            const int m = judgement_at(p, y);
            if (is_one_of(cell, letters::taps)) apply_judgement(p, m);
            if (m == judge_good || m == judge_bad) notes[i] = 'F';
          }
          pressed = true;
        } else if ((p.lanes.held[lane] || p.lanes.held_by_grace[lane]) && y <= p.clock.rows_this_frame &&
                   is_one_of(cell, letters::held)) {
          notes[i] = '0';
          p.counters.receptor_flash[i] = 0;
          if (row_complete(notes, p.layout.panels)) apply_judgement(p, judge_perfect);
        }
      } else if (y < -r5) {
        // A letter in letters::missed counts a Miss of its own, but a '-' counts only while the
        // row has no star, so "--000" gives one Miss. The star makes later frames skip the row;
        // cells was counted before it was added.
        if (is_one_of(cell, letters::missed) || (cell == '-' && !row_is_marked(notes))) {
          notes.push_back('*');
          apply_judgement(p, judge_miss);
        }
      }
    }
    // A press takes the notes of one row only. Holding goes on to the next rows: a hold
    // whose rows lie closer than one frame's advance would otherwise lose rows while held.
    if (pressed) break;
  }
}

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
  if (rows.empty()) return;
  const double last_row = static_cast<double>(rows.size() - 1);
  double from = 0, to = last_row;
  if (std::abs(p.clock.scroll_speed) < 1e-9) {
    // Speed 0: every note stands on the receptor row; show the rows about to be judged.
    std::size_t first = 0, last = 0;
    judged_rows(first, last);
    from = static_cast<double>(first);
    to = std::min(last_row, std::ceil(row_at_distance(4 * chart::positions_per_beat)));
  } else if (scroll_factor == 0) {
    // A frozen block has every row at its scroll_start.
    const double y = receptor_y + p.clock.scroll_speed * (scroll_start - p.clock.scroll_position);
    if (y < -66 || y > p.layout.height + 66) return;
  } else {
    from = std::floor(row_at_scroll_distance(-146 / p.clock.scroll_speed));
    to = std::ceil(row_at_scroll_distance((p.layout.height + 66 - 80) / p.clock.scroll_speed));
    from = std::clamp(from, 0.0, last_row);
    to = std::clamp(to, 0.0, last_row);
    // A negative speed or a negative scroll factor turns the ends round, and the loop below needs
    // from <= to.
    if (from > to) std::swap(from, to);
  }
  for (double r = to; r >= from; --r) {
    const auto row = static_cast<std::size_t>(r);
    const std::string& notes = rows[row];
    const double y = receptor_y + p.clock.scroll_speed * row_scroll_distance(r);
    const std::size_t cells = row_cells(notes, p.layout.panels);
    for (std::size_t i = 0; i < cells; ++i) {
      if (notes[i] != '0') draw_cell(g, notes[i], static_cast<int>(i), y);
    }
  }
}

// From 1 the shade takes about 100 steps to fade. The object stays at 0, where judge_rows finds it
// and sets alpha back to 1 instead of making another.
void MineFlash::step() { alpha = std::max(0.0, alpha - 0.01); }

void MineFlash::draw_overlay(engine::Graphics& g) {
  if (alpha > 0) g.draw_rect_gradient(engine::Rect{0, 0, 960, 800}, engine::white, engine::black, alpha);
}

}  // namespace play

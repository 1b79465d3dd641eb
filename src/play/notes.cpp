#include "play/notes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/engine.hpp"
#include "play/timing_effects.hpp"
#include "game/game.hpp"

namespace play {
namespace {

bool one_of(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Cells a press takes: a plain tap only while nothing was judged yet in this frame.
constexpr const char* pressed_letters = "AJSMHQVI";
constexpr const char* mine_letters = "MHQV";
constexpr const char* tap_letters = "1AJS";
constexpr const char* held_letters = "2-43TU";
constexpr const char* missed_letters = "1234AJSTU";
// Cells no input takes: what may be left in a row that is complete.
constexpr const char* untaken_letters = "0FMHQVDKIRY";

}  // namespace

void apply_judgement(PlayState& p, int m) {
  if (!p.counters.judging) return;
  p.clock.judged_this_frame = true;
  p.counters.last_judgement = m;
  switch (m) {
    case judge_perfect:
      p.counters.combo += 1, p.counters.miss_combo = 0, p.counters.perfect += 1, p.counters.score += 1000;
      if (p.counters.life < 100) p.counters.life += 0.5;
      break;
    case judge_great:
      p.counters.combo += 1, p.counters.miss_combo = 0, p.counters.great += 1, p.counters.score += 500;
      if (p.counters.life < 100) p.counters.life += 0.2;
      break;
    case judge_good:
      p.counters.miss_combo = 0, p.counters.good += 1, p.counters.score += 500;
      if (p.counters.life < 100) p.counters.life += 0.1;
      break;
    case judge_bad:
      p.counters.combo = 0, p.counters.miss_combo = 0, p.counters.bad += 1, p.counters.life -= 2;
      break;
    default:
      p.counters.combo = 0, p.counters.miss_combo += 1, p.counters.miss += 1, p.counters.score -= 500, p.counters.life -= 5;
      break;
  }
  if (p.counters.score < 0) p.counters.score = 0;
}

std::size_t row_cells(const std::string& row, int nmode) {
  const std::size_t star = row.find('*');
  return std::min<std::size_t>(std::min(star, row.size()), static_cast<std::size_t>(nmode));
}

bool row_complete(const std::string& row, int nmode) {
  const std::size_t cells = row_cells(row, nmode);
  for (std::size_t i = 0; i < cells; ++i) {
    if (!one_of(row[i], untaken_letters)) return false;
  }
  return true;
}

double Measure::get_y_step(double i) const { return pos_ini + 192 * i / split - play().clock.row; }
double Measure::get_j_step(double d) const { return (play().clock.row - pos_ini + d) * split / 192; }
double Measure::get_y_step_2(double i) const { return scroll_ini + 192 * scroll * i / split - play().clock.scroll_position; }
double Measure::get_j_step_2(double d) const { return (play().clock.scroll_position - scroll_ini + d) * split / (192 * scroll); }

void Measure::step() {
  PlayState& p = play();
  if (pos_ini < p.clock.block_start_row) changed = 1;
  if (changed == 0 && pos_ini <= p.clock.row) {
    p.clock.block_scroll_speed = std::abs(scroll);
    p.clock.block_start_row = pos_ini;
    p.clock.block_scroll_span = scroll_fin - scroll_ini;
    p.clock.block_scroll_start = scroll_ini;
    changed = 1;
    update_scroll_position(p);
  }
}

void Measure::end_step() {
  if (!play().clock.song_ended) gameplay();
}

void Measure::judged_rows(std::size_t& first, std::size_t& last) const {
  const PlayState& p = play();
  const double size = static_cast<double>(a_notes.size());
  const double from = std::max(std::floor(get_j_step(-66 - p.clock.windows[5])), 0.0);
  const double to = std::min({std::ceil(get_j_step(p.clock.windows[4])), std::ceil(get_j_step(p.layout.height + 66)), size});
  first = static_cast<std::size_t>(std::min(from, size));
  last = to > from ? static_cast<std::size_t>(to) : first;
}

bool Measure::row_waits_for_delay(std::size_t row) const {
  const PlayState& p = play();
  return p.effects.has_next_delay && row_position(row) >= p.effects.next_delay_row;
}

void Measure::gameplay() {
  PlayState& p = play();
  std::size_t first = 0, last = 0;
  judged_rows(first, last);
  const double r2 = p.clock.windows[2], r4 = p.clock.windows[4], r5 = p.clock.windows[5];
  for (std::size_t row = first; row < last; ++row) {
    if (row_waits_for_delay(row)) continue;
    std::string& notes = a_notes[row];
    if (row_is_marked(notes)) continue;
    const double y = std::round(get_y_step(static_cast<double>(row)));
    const std::size_t cells = row_cells(notes, p.layout.panels);
    bool pressed = false;
    for (std::size_t i = 0; i < cells; ++i) {
      const int lane = static_cast<int>(i) + 1;
      const char cell = notes[i];
      if (-r4 <= y && y <= r4) {
        if (p.lanes.pressed[lane] && ((cell == '1' && !p.clock.judged_this_frame) || one_of(cell, pressed_letters))) {
          notes[i] = '0';
          if (one_of(cell, mine_letters)) {
            auto* overlay = screen().find<MineFlash>();
            if (overlay == nullptr) overlay = &screen().create<MineFlash>();
            overlay->alpha = 1;
            p.counters.life -= 30;
          }
          if (std::abs(y) <= r2) p.counters.receptor_flash[i] = 0;
          if (row_complete(notes, p.layout.panels)) {
            int m = 4;
            for (int k = 1; k <= 4; ++k) {
              if (std::abs(y) <= p.clock.windows[k]) {
                m = k;
                break;
              }
            }
            if (one_of(cell, tap_letters)) apply_judgement(p, m);
            if (m == 3 || m == 4) notes[i] = 'F';
          }
          pressed = true;
        } else if ((p.lanes.held[lane] || p.lanes.held_by_grace[lane]) && y <= p.clock.rows_this_frame && one_of(cell, held_letters)) {
          notes[i] = '0';
          p.counters.receptor_flash[i] = 0;
          if (row_complete(notes, p.layout.panels)) apply_judgement(p, judge_perfect);
        }
      } else if (y < -r5) {
        if (one_of(cell, missed_letters) || (cell == '-' && !row_is_marked(notes))) {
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
    case '1': case 'F': break;
    case 'A': case 'D': appearance = Appearance::vanish; break;
    case 'J': case 'K': appearance = Appearance::appear; break;
    case 'M': case 'Y': mine = true; break;
    case 'H': case 'I': mine = true, appearance = Appearance::vanish; break;
    case 'Q': case 'R': mine = true, appearance = Appearance::appear; break;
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
  if (a_notes.empty()) return;
  const double last_row = static_cast<double>(a_notes.size() - 1);
  double from = 0, to = last_row;
  if (std::abs(p.clock.scroll_speed) < 1e-9) {
    // Speed 0: every note stands on the receptor row; show the rows about to be judged.
    std::size_t first = 0, last = 0;
    judged_rows(first, last);
    from = static_cast<double>(first);
    to = std::min(last_row, std::ceil(get_j_step(4 * 192)));
  } else if (scroll == 0) {
    // A frozen block has every row at its scroll_ini.
    const double y = receptor_y + p.clock.scroll_speed * (scroll_ini - p.clock.scroll_position);
    if (y < -66 || y > p.layout.height + 66) return;
  } else {
    from = std::floor(get_j_step_2(-146 / p.clock.scroll_speed));
    to = std::ceil(get_j_step_2((p.layout.height + 66 - 80) / p.clock.scroll_speed));
    from = std::clamp(from, 0.0, last_row);
    to = std::clamp(to, 0.0, last_row);
    if (from > to) std::swap(from, to);
  }
  for (double r = to; r >= from; --r) {
    const auto row = static_cast<std::size_t>(r);
    const std::string& notes = a_notes[row];
    const double y = receptor_y + p.clock.scroll_speed * get_y_step_2(r);
    const std::size_t cells = row_cells(notes, p.layout.panels);
    for (std::size_t i = 0; i < cells; ++i) {
      if (notes[i] != '0') draw_cell(g, notes[i], static_cast<int>(i), y);
    }
  }
}

void MineFlash::step() {
  alpha = std::max(0.0, alpha - 0.01);
}

void MineFlash::draw_overlay(engine::Graphics& g) {
  if (alpha > 0) g.draw_rect_gradient(engine::Rect{0, 0, 960, 800}, engine::white, engine::black, alpha);
}

}  // namespace play

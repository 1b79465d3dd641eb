#include "play/notes.hpp"

#include <algorithm>
#include <cmath>

#include "chart/note_letters.hpp"
#include "engine/engine.hpp"
#include "play/timing_effects.hpp"
#include "shell/game.hpp"

namespace play {
namespace {

using chart::is_one_of;
namespace letters = chart::letters;

}  // namespace

void set_judge(PlayState& p, int m) {
  if (!p.judge_text_alive) return;
  p.is_check = 1;
  p.score_judge = m;
  switch (m) {
    case judge_perfect:
      p.combo_p += 1, p.combo_m = 0, p.perfect += 1, p.scor += 1000;
      if (p.life < 100) p.life += 0.5;
      break;
    case judge_great:
      p.combo_p += 1, p.combo_m = 0, p.great += 1, p.scor += 500;
      if (p.life < 100) p.life += 0.2;
      break;
    case judge_good:
      p.combo_m = 0, p.good += 1, p.scor += 500;
      if (p.life < 100) p.life += 0.1;
      break;
    case judge_bad:
      p.combo_p = 0, p.combo_m = 0, p.bad += 1, p.life -= 2;
      break;
    default:
      p.combo_p = 0, p.combo_m += 1, p.miss += 1, p.scor -= 500, p.life -= 5;
      break;
  }
  if (p.scor < 0) p.scor = 0;
}

std::size_t row_cells(const std::string& row, int nmode) {
  const std::size_t star = row.find('*');
  return std::min<std::size_t>(std::min(star, row.size()), static_cast<std::size_t>(nmode));
}

bool row_complete(const std::string& row, int nmode) {
  const std::size_t cells = row_cells(row, nmode);
  for (std::size_t i = 0; i < cells; ++i) {
    if (!is_one_of(row[i], letters::untaken)) return false;
  }
  return true;
}

double hb_step::get_y_step(double i) const { return pos_ini + 192 * i / split - play().current_row; }
double hb_step::get_j_step(double d) const { return (play().current_row - pos_ini + d) * split / 192; }
double hb_step::get_y_step_2(double i) const { return scroll_ini + 192 * scroll * i / split - play().cr_scroll; }
double hb_step::get_j_step_2(double d) const { return (play().cr_scroll - scroll_ini + d) * split / (192 * scroll); }

void hb_step::step() {
  PlayState& p = play();
  if (pos_ini < p.pos_ini_block) changed = 1;
  if (changed == 0 && pos_ini <= p.current_row) {
    p.spd_scroll = std::abs(scroll);
    p.pos_ini_block = pos_ini;
    p.distancia = scroll_fin - scroll_ini;
    p.scr_ini = scroll_ini;
    changed = 1;
    update_cr_scroll(p);
  }
}

void hb_step::end_step() {
  if (!play().song_end) gameplay();
}

void hb_step::judged_rows(std::size_t& first, std::size_t& last) const {
  const PlayState& p = play();
  const double size = static_cast<double>(a_notes.size());
  const double from = std::max(std::floor(get_j_step(-66 - p.rango[5])), 0.0);
  const double to = std::min({std::ceil(get_j_step(p.rango[4])), std::ceil(get_j_step(p.height + 66)), size});
  first = static_cast<std::size_t>(std::min(from, size));
  last = to > from ? static_cast<std::size_t>(to) : first;
}

bool hb_step::row_waits_for_delay(std::size_t row) const {
  const PlayState& p = play();
  return p.has_next_delay && row_position(row) >= p.next_time_delay;
}

void hb_step::gameplay() {
  PlayState& p = play();
  std::size_t first = 0, last = 0;
  judged_rows(first, last);
  const double r2 = p.rango[2], r4 = p.rango[4], r5 = p.rango[5];
  for (std::size_t row = first; row < last; ++row) {
    if (row_waits_for_delay(row)) continue;
    std::string& notes = a_notes[row];
    if (row_is_marked(notes)) continue;
    const double y = std::round(get_y_step(static_cast<double>(row)));
    const std::size_t cells = row_cells(notes, p.nmode);
    bool pressed = false;
    for (std::size_t i = 0; i < cells; ++i) {
      const int lane = static_cast<int>(i) + 1;
      const char cell = notes[i];
      if (-r4 <= y && y <= r4) {
        if (p.key_pressed[lane] && ((cell == '1' && p.is_check == 0) || is_one_of(cell, letters::pressed))) {
          notes[i] = '0';
          if (is_one_of(cell, letters::mines)) {
            auto* overlay = screen().find<hb_effect_mine>();
            if (overlay == nullptr) overlay = &screen().create<hb_effect_mine>();
            overlay->alpha = 1;
            p.life -= 30;
          }
          if (std::abs(y) <= r2) p.subimg[i] = 0;
          if (row_complete(notes, p.nmode)) {
            int m = 4;
            for (int k = 1; k <= 4; ++k) {
              if (std::abs(y) <= p.rango[k]) {
                m = k;
                break;
              }
            }
            if (is_one_of(cell, letters::taps)) set_judge(p, m);
            if (m == 3 || m == 4) notes[i] = 'F';
          }
          pressed = true;
        } else if ((p.key[lane] || p.autokey[lane]) && y <= p.vsp && is_one_of(cell, letters::held)) {
          notes[i] = '0';
          p.subimg[i] = 0;
          if (row_complete(notes, p.nmode)) set_judge(p, judge_perfect);
        }
      } else if (y < -r5) {
        if (is_one_of(cell, letters::missed) || (cell == '-' && !row_is_marked(notes))) {
          notes.push_back('*');
          set_judge(p, judge_miss);
        }
      }
    }
    // A press takes the notes of one row only. Holding goes on to the next rows: a hold
    // whose rows lie closer than one frame's advance would otherwise lose rows while held.
    if (pressed) break;
  }
}

void hb_step::draw_cell(engine::Graphics& g, char cell, int panel, double y) {
  const PlayState& p = play();
  const shell::Game& gm = game();
  bool mine = false;
  Appearance appearance = option_appearance(gm.options.cmd_v_ap);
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
  const double x = p.xx + 64 * panel;
  const int frame = animation_frame(*sprite, note_animation_speed);
  if (appearance == Appearance::none) {
    g.draw_sprite(*sprite, frame, x, y, params);
  } else {
    g.draw_sprite_faded(*sprite, frame, x, y, params, appearance_fade(appearance, p.portrait));
  }
}

void hb_step::draw_overlay(engine::Graphics& g) {
  const PlayState& p = play();
  if (a_notes.empty()) return;
  const double last_row = static_cast<double>(a_notes.size() - 1);
  double from = 0, to = last_row;
  if (std::abs(p.ssc_spd) < 1e-9) {
    // Speed 0: every note stands on the receptor row; show the rows about to be judged.
    std::size_t first = 0, last = 0;
    judged_rows(first, last);
    from = static_cast<double>(first);
    to = std::min(last_row, std::ceil(get_j_step(4 * 192)));
  } else if (scroll == 0) {
    // A frozen block has every row at its scroll_ini.
    const double y = receptor_y + p.ssc_spd * (scroll_ini - p.cr_scroll);
    if (y < -66 || y > p.height + 66) return;
  } else {
    from = std::floor(get_j_step_2(-146 / p.ssc_spd));
    to = std::ceil(get_j_step_2((p.height + 66 - 80) / p.ssc_spd));
    from = std::clamp(from, 0.0, last_row);
    to = std::clamp(to, 0.0, last_row);
    if (from > to) std::swap(from, to);
  }
  for (double r = to; r >= from; --r) {
    const auto row = static_cast<std::size_t>(r);
    const std::string& notes = a_notes[row];
    const double y = receptor_y + p.ssc_spd * get_y_step_2(r);
    const std::size_t cells = row_cells(notes, p.nmode);
    for (std::size_t i = 0; i < cells; ++i) {
      if (notes[i] != '0') draw_cell(g, notes[i], static_cast<int>(i), y);
    }
  }
}

void hb_effect_mine::step() {
  alpha = std::max(0.0, alpha - 0.01);
}

void hb_effect_mine::draw_overlay(engine::Graphics& g) {
  if (alpha > 0) g.draw_rect_gradient(engine::Rect{0, 0, 960, 800}, engine::white, engine::black, alpha);
}

}  // namespace play

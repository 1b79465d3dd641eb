#include "play/holds.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "game/game.hpp"

namespace play {
namespace {
constexpr int grace_timer = 0;
}

void Hold::end_step() {
  PlayState& p = play();
  if (!p.conductor_alive || fake == 1 || pos_fin < p.current_row - p.rango[4]) return;
  const int lane = j + 1;
  if (p.key_check_rel[lane]) {
    p.autokey[lane] = 1;
    if (timer_idle(grace_timer)) set_timer(grace_timer, hold_grace_frames);
  }
  if (p.key[lane] || p.autokey[lane]) {
    if (p.key[lane]) p.autokey[lane] = 0;
    if (pos_ini <= p.current_row) {
      scroll_ini = p.cr_scroll;
      pos_ini = p.current_row;
    }
    if (pos_fin <= p.current_row) {
      if (ide >= 0 && static_cast<std::size_t>(ide) < p.a_ins.size()) p.a_ins[ide] = nullptr;
      p.autokey[lane] = 0;
      destroy();
    }
  }
}

void Hold::on_timer(int index) {
  if (index == grace_timer) play().autokey[j + 1] = 0;
}

void Hold::draw_hold(engine::Graphics& g) {
  const PlayState& p = play();
  const game::Game& gm = game();
  const double spd = p.ssc_spd;
  const double x = p.xx + 64 * j;
  double top = p.cr_scroll - 146 / spd, bottom = p.cr_scroll + (p.height - 80 + 66) / spd;
  if (std::abs(spd) < 1e-9) top = bottom = p.cr_scroll;  // speed 0: everything on the receptor row
  if (top > bottom) std::swap(top, bottom);
  const auto inside = [&](double s) { return top <= s && s <= bottom; };
  const auto y_of = [&](double s) { return receptor_y + spd * (s - p.cr_scroll); };

  Appearance appearance = gm.options.appearance;
  if (appareance == "vanish") appearance = Appearance::vanish;
  if (appareance == "sudden") appearance = Appearance::appear;
  const engine::VerticalFade fade = appearance_fade(appearance, p.portrait);
  const engine::VerticalFade* body_fade = appearance == Appearance::none ? nullptr : &fade;

  const bool head_in = inside(scroll_ini), tail_in = inside(scroll_fin);
  if (const engine::Sprite* body = gm.noteskins.note_body[j]) {
    double y = y_of(scroll_ini), height = spd * (scroll_fin - scroll_ini);
    if (head_in && !tail_in && scroll_fin > bottom) {
      height = spd * (bottom - scroll_ini);
    } else if (tail_in && !head_in && scroll_ini < top) {
      y = 0;
      height = 66 + spd * (scroll_fin - p.cr_scroll);
    }
    if (height > 0) {
      g.draw_sprite_part_stretched(*body, animation_frame(*body, note_animation_speed), 0, body->frame_height(),
                                   x - 33, y, 66, height, 1, body_fade);
    }
  }
  engine::DrawParams params;
  params.xscale = params.yscale = note_scale;
  const auto draw_end = [&](const engine::Sprite* sprite, double s) {
    if (sprite == nullptr) return;
    const int frame = animation_frame(*sprite, note_animation_speed);
    if (appearance == Appearance::none) {
      g.draw_sprite(*sprite, frame, x, y_of(s), params);
    } else {
      g.draw_sprite_faded(*sprite, frame, x, y_of(s), params, fade);
    }
  };
  if (tail_in) draw_end(gm.noteskins.note_bottom[j], scroll_fin);
  if (head_in) draw_end(gm.noteskins.note_tap[j], scroll_ini);
}

}  // namespace play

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
  if (!p.clock.conductor_alive || fake == 1 || pos_fin < p.clock.row - p.clock.windows[4]) return;
  const int lane = j + 1;
  if (p.lanes.released[lane]) {
    p.lanes.held_by_grace[lane] = 1;
    if (timer_idle(grace_timer)) set_timer(grace_timer, hold_grace_frames);
  }
  if (p.lanes.held[lane] || p.lanes.held_by_grace[lane]) {
    if (p.lanes.held[lane]) p.lanes.held_by_grace[lane] = 0;
    if (pos_ini <= p.clock.row) {
      scroll_ini = p.clock.scroll_position;
      pos_ini = p.clock.row;
    }
    if (pos_fin <= p.clock.row) {
      if (ide >= 0 && static_cast<std::size_t>(ide) < p.clock.track.size()) p.clock.track[ide] = nullptr;
      p.lanes.held_by_grace[lane] = 0;
      destroy();
    }
  }
}

void Hold::on_timer(int index) {
  if (index == grace_timer) play().lanes.held_by_grace[j + 1] = 0;
}

void Hold::draw_hold(engine::Graphics& g) {
  const PlayState& p = play();
  const game::Game& gm = game();
  const double spd = p.clock.scroll_speed;
  const double x = p.layout.first_lane_x + 64 * j;
  double top = p.clock.scroll_position - 146 / spd, bottom = p.clock.scroll_position + (p.layout.height - 80 + 66) / spd;
  if (std::abs(spd) < 1e-9) top = bottom = p.clock.scroll_position;  // speed 0: everything on the receptor row
  if (top > bottom) std::swap(top, bottom);
  const auto inside = [&](double s) { return top <= s && s <= bottom; };
  const auto y_of = [&](double s) { return receptor_y + spd * (s - p.clock.scroll_position); };

  Appearance appearance = gm.options.appearance;
  if (appareance == "vanish") appearance = Appearance::vanish;
  if (appareance == "sudden") appearance = Appearance::appear;
  const engine::VerticalFade fade = appearance_fade(appearance, p.layout.portrait);
  const engine::VerticalFade* body_fade = appearance == Appearance::none ? nullptr : &fade;

  const bool head_in = inside(scroll_ini), tail_in = inside(scroll_fin);
  if (const engine::Sprite* body = gm.noteskins.note_body[j]) {
    double y = y_of(scroll_ini), height = spd * (scroll_fin - scroll_ini);
    if (head_in && !tail_in && scroll_fin > bottom) {
      height = spd * (bottom - scroll_ini);
    } else if (tail_in && !head_in && scroll_ini < top) {
      y = 0;
      height = 66 + spd * (scroll_fin - p.clock.scroll_position);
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

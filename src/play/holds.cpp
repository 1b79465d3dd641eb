/*
 * Draws a hold as a stretched body with a tail and a head sprite, at places worked out anew in
 * each draw from the rules' hold and the play's clock. Positions are first compared with the
 * visible range in chart positions, then turned into pixels by the scroll speed. Nothing here
 * changes the hold; the rules' active and gone flags decide whether it shows.
 */
#include "play/holds.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"
#include "game/game.hpp"

namespace play {

void Hold::step() {
  // Practice plays the same holds again in every pass.
  if (hold().gone && !play().run.practice) destroy();
}

void Hold::draw_hold(engine::Graphics& g) {
  const PlayState& p = play();
  const game::Game& gm = game();
  const double spd = p.clock.scroll_speed;
  const rules::Hold& h = hold();
  if (!h.active || h.gone) return;
  const double x = p.layout.first_lane_x + 64 * h.panel;
  const double scroll_start = h.scroll_start, scroll_end = h.scroll_end;
  // Pixels above and below the receptor row become chart positions by dividing by the speed. In
  // landscape at speed 2 and position 100, the range is 100 - 73 = 27 to 100 + 263 = 363.
  double top = p.clock.scroll_position - 146 / spd,
         bottom = p.clock.scroll_position + (p.layout.height - 80 + 66) / spd;
  if (std::abs(spd) < 1e-9) top = bottom = p.clock.scroll_position;  // speed 0: everything on the receptor row
  // A negative speed puts the larger position on top; without the swap inside would reject
  // everything.
  if (top > bottom) std::swap(top, bottom);
  const auto inside = [&](double s) { return top <= s && s <= bottom; };
  const auto y_of = [&](double s) { return receptor_y + spd * (s - p.clock.scroll_position); };

  Appearance appearance = gm.options.appearance;
  // The hold's own appearance from the chart overrides the player's option.
  if (h.appearance == "vanish") appearance = Appearance::vanish;
  if (h.appearance == "sudden") appearance = Appearance::appear;
  const engine::VerticalFade fade = appearance_fade(appearance, p.layout.portrait);
  const engine::VerticalFade* body_fade = appearance == Appearance::none ? nullptr : &fade;

  const bool head_in = inside(scroll_start), tail_in = inside(scroll_end);
  if (const engine::Sprite* body = gm.noteskins.note_body[h.panel]) {
    // The body is cut where the hold leaves the visible range: a tail past the bottom ends it at
    // the bottom, and a head past the top starts it at y 0. A hold reaching past both ends keeps
    // its full length.
    double y = y_of(scroll_start), height = spd * (scroll_end - scroll_start);
    if (head_in && !tail_in && scroll_end > bottom) {
      height = spd * (bottom - scroll_start);
    } else if (tail_in && !head_in && scroll_start < top) {
      y = 0;
      height = 66 + spd * (scroll_end - p.clock.scroll_position);
    }
    // A hold wholly in view has no positive height at zero or negative speed, so only its ends are
    // drawn.
    if (height > 0) {
      g.draw_sprite_part_stretched(*body, animation_frame(*body, note_animation_speed), 0, body->frame_height(), x - 33,
                                   y, 66, height, 1, body_fade);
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
  // The tail goes first so that the head covers it where a short hold makes them overlap.
  if (tail_in) draw_end(gm.noteskins.note_bottom[h.panel], scroll_end);
  if (head_in) draw_end(gm.noteskins.note_tap[h.panel], scroll_start);
}

}  // namespace play

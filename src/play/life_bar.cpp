/*
 * Shows the life counted by the rules as a bar that shortens briefly on each beat, and starts the
 * failure display once the rules report a failed stage. Each step turns the life into a width,
 * moves the full bar's glow and then works out the beat. The beat's glow and pulse live in the
 * shared feedback, where the receptor row's drawing reads the glow too.
 */
#include "play/life_bar.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"
#include "game/game.hpp"
#include "play/failure.hpp"
#include "play/replay_files.hpp"
#include "play/touch_pads.hpp"

namespace play {
namespace {
constexpr double bar_width = 624;
}  // namespace

void LifeBar::create() {
  const PlayState& p = play();
  scale = p.layout.portrait ? 0.8 : 1;
  portrait_shift = p.layout.portrait ? 152 : 0;
  created_at_ = engine().micros();
}

void LifeBar::step() {
  PlayState& p = play();
  percent = p.counters.life * bar_width / 100;
  glow_alpha += glow_step;
  if (glow_alpha < 0 || glow_alpha > 1) glow_step = -glow_step;
  // The flag lets the failure display and the keeping of the replay happen once, though
  // stage_failed is looked at in every step.
  if (p.counters.stage_failed && !failure_shown_) fail_stage();
  pulse_with_beat();
}

// Counts beats 1 to 4 from the real time since the bar was created, at the present tempo. At 120
// bpm a beat lasts 500000 microseconds, so 1300000 gives floor 2 and beat 3. With a tempo of zero
// or less the last beat stays, which avoids the division and starts no new pulse.
void LifeBar::pulse_with_beat() {
  PlayState& p = play();
  int beat = last_beat_;
  if (p.clock.bpm > 0) {
    const double time = static_cast<double>(engine().micros() - created_at_);
    beat = static_cast<int>(std::fmod(std::floor(time / (60000000.0 / p.clock.bpm)), 4.0)) + 1;
  }
  game::PlayFeedback& f = p.feedback;
  if (beat != last_beat_) {
    f.beat_glow = 1;
    // The pulse is a width in bar pixels, taken off the fill when drawing and worn down by 5 a
    // step, so it lasts 12 steps.
    if (p.counters.life > 0) f.beat_pulse = 60;
  }
  last_beat_ = beat;
  if (f.beat_glow > 0) f.beat_glow -= 0.05;
  // The pulse waits for the life's start fill to reach half the bar.
  if (p.counters.life >= 50 || filled_) {
    filled_ = true;
    f.beat_pulse = std::max(0.0, f.beat_pulse - 5);
  }
}

void LifeBar::fail_stage() {
  PlayState& p = play();
  game::Game& g = game();
  failure_shown_ = true;
  screen().create<StageFailure>();
  g.device.fade_in_preview(1500);
  p.song_ended = true;
  if (auto* pads = screen().find<TouchPads>()) pads->hide();
  keep_replay(g, rules::PlayEnd::failed);
}

void LifeBar::draw_fill_part(engine::Graphics& g, int frame, double left, double top, double width) {
  // The fill shows from its left end as far as the life reaches: frame 0 is the danger
  // colour, frame 1 the normal one.
  const engine::Sprite& fill = engine().sprite("lifebar_fill");
  // The cut is made in unscaled sprite pixels, so the full 624 becomes about 499 on a portrait
  // screen.
  g.draw_sprite_part(fill, frame, 0, 0, std::min(width, bar_width), fill.frame_height(), left, top, scale, scale);
}

void LifeBar::draw_overlay(engine::Graphics& g) {
  const PlayState& p = play();
  const double cx = p.layout.width / 2.0;
  engine::DrawParams params;
  params.xscale = params.yscale = scale;
  g.draw_sprite(engine().sprite("lifebar_back"), 0, cx, 22, params);
  const engine::Sprite& fill = engine().sprite("lifebar_fill");
  const double left = 173 - portrait_shift, top = 8;
  if (p.counters.life >= 100) {
    g.draw_sprite(fill, 2, left, top, params);
    engine::DrawParams glow = params;
    // The step reverses only after the alpha has passed 0 or 1, so it is clamped here.
    glow.alpha = std::clamp(glow_alpha, 0.0, 1.0);
    g.set_blend(engine::Blend::additive);
    g.draw_sprite(fill, 2, left, top, glow);
    g.set_blend(engine::Blend::normal);
  } else {
    // At life 50 the bar is 312 wide, and a pulse of 55 leaves 257. A width of zero or less draws
    // no fill.
    const double width = p.counters.life > 0 ? percent - p.feedback.beat_pulse : percent;
    if (width > 0) draw_fill_part(g, p.counters.life > 25 ? 1 : 0, left, top, width);
  }
  g.draw_sprite(engine().sprite("lifebar_frame"), 0, cx, 22, params);
}

}  // namespace play

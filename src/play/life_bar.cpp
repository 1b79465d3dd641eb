#include "play/life_bar.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"
#include "game/game.hpp"
#include "play/failure.hpp"
#include "play/touch_pads.hpp"

namespace play {
namespace {
constexpr int failure_timer = 0;
constexpr int failure_frames = 120;  // two seconds below 1
constexpr double bar_width = 624;
}  // namespace

void reset_counters(PlayState& p) {
  p.counters.life = 1;
  p.counters.perfect = p.counters.great = p.counters.good = p.counters.bad = p.counters.miss = 0;
  p.counters.miss_combo = 0;
  p.counters.max_combo = 0;
  p.counters.score = 0;
  p.counters.combo = 1;
  p.counters.last_judgement = 0;
  p.counters.stage_failed = false;
  p.counters.beat_glow = 0;
  p.counters.beat_pulse = 0;
}

void LifeBar::create() {
  PlayState& p = play();
  reset_counters(p);
  scale = p.layout.portrait ? 0.8 : 1;
  portrait_shift = p.layout.portrait ? 152 : 0;
  created_at_ = engine().micros();
}

void LifeBar::step() {
  PlayState& p = play();
  percent = p.counters.life * bar_width / 100;
  if (start == 0) {
    p.counters.life += 1;
    if (p.counters.life >= 50) {
      p.counters.life = 50;
      start = 1;
    }
  }
  p.counters.life = std::clamp(p.counters.life, 0.0, 100.0);
  glow_alpha += glow_step;
  if (glow_alpha < 0 || glow_alpha > 1) glow_step = -glow_step;
  p.counters.max_combo = std::max(p.counters.max_combo, p.counters.combo);
  if (p.counters.life < 1 && game().settings.break_stage && !p.counters.stage_failed && timer_idle(failure_timer)) {
    set_timer(failure_timer, failure_frames);
  }
  pulse_with_beat();
}

void LifeBar::pulse_with_beat() {
  PlayState& p = play();
  int beat = last_beat_;
  if (p.clock.bpm > 0) {
    const double time = static_cast<double>(engine().micros() - created_at_);
    beat = static_cast<int>(std::fmod(std::floor(time / (60000000.0 / p.clock.bpm)), 4.0)) + 1;
  }
  if (beat != last_beat_) {
    p.counters.beat_glow = 1;
    if (p.counters.life > 0) p.counters.beat_pulse = 60;
  }
  last_beat_ = beat;
  if (p.counters.beat_glow > 0) p.counters.beat_glow -= 0.05;
  if (start == 1) p.counters.beat_pulse = std::max(0.0, p.counters.beat_pulse - 5);
}

void LifeBar::on_timer(int index) {
  if (index == failure_timer && play().counters.life < 1) fail_stage();
}

void LifeBar::fail_stage() {
  PlayState& p = play();
  game::Game& g = game();
  p.counters.stage_failed = true;
  screen().create<StageFailure>();
  g.device.fade_in_preview(1500);
  p.clock.song_ended = true;
  if (auto* pads = screen().find<TouchPads>()) pads->hide();
  if (g.profile.logged_in && !p.run.autoplay) {
    g.profile.broken_stages += 1;
    if (g.online) g.online->save_profile();
  }
}

void LifeBar::draw_fill_part(engine::Graphics& g, int frame, double left, double top, double width) {
  // The fill shows from its left end as far as the life reaches: frame 0 is the danger
  // colour, frame 1 the normal one.
  const engine::Sprite& fill = engine().sprite("lifebar_fill");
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
    glow.alpha = std::clamp(glow_alpha, 0.0, 1.0);
    g.set_blend(engine::Blend::additive);
    g.draw_sprite(fill, 2, left, top, glow);
    g.set_blend(engine::Blend::normal);
  } else {
    const double width = p.counters.life > 0 ? percent - p.counters.beat_pulse : percent;
    if (width > 0) draw_fill_part(g, p.counters.life > 25 ? 1 : 0, left, top, width);
  }
  g.draw_sprite(engine().sprite("lifebar_frame"), 0, cx, 22, params);
}

}  // namespace play

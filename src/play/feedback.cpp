/*
 * Turns the judging results that show_judging leaves in the play's feedback into short animations
 * over the play screen. The objects advance in step and draw in draw_overlay. The judgement text
 * takes its judgement from the shared feedback and clears it, while the receptor flashes keep
 * their progress there, one value a panel. The mode badge derives its pulse from the frame number
 * and keeps no state.
 */
#include "play/feedback.hpp"

#include <algorithm>
#include <cmath>

#include "chart/text_conventions.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"

namespace play {

// A new judgement restarts the animation at whatever point it stands: the scale falls by 0.08 a
// step from 1 to 0.6, the text holds for 30 steps, and then alpha falls by 0.09 a step, reaching 0
// after 12.
void JudgementText::step() {
  PlayState& p = play();
  if (p.feedback.last_judgement != 0) {
    frame = p.feedback.last_judgement - 1;
    stage = 0;
    count = 30;
    scale = 1;
    alpha = 1;
    // Zero means no new judgement; left set, it would restart the text in every step and the text
    // would never fade.
    p.feedback.last_judgement = 0;
  }
  if (count > 0) {
    if (stage == 0) {
      scale -= 0.08;
      if (scale <= 0.6) {
        scale = 0.6;
        stage = 1;
      }
    } else {
      count -= 1;
    }
  } else {
    alpha = std::max(0.0, alpha - 0.09);
  }
}

void JudgementText::draw_overlay(engine::Graphics& g) {
  if (alpha <= 0) return;
  const PlayState& p = play();
  const double cx = p.layout.width / 2.0, shift = p.layout.portrait ? 100 : 0;
  engine::DrawParams params;
  params.xscale = params.yscale = scale;
  params.alpha = alpha;
  g.draw_sprite(engine().sprite("judge_words"), frame, cx, 230 + shift, params);
  const auto combo = [&](const char* font, int label_frame, double value) {
    engine::DrawParams label = params;
    label.xscale = label.yscale = scale + 0.5;
    g.draw_text(engine().font(font), cx, 300 + shift, chart::string_zeroes(value, 3), engine::HAlign::center,
                engine::VAlign::middle, engine::white, alpha, scale + 0.5);
    g.draw_sprite(engine().sprite("judge_combo_label"), label_frame, cx, 269 + shift, label);
  };
  if (p.counters.combo >= 4) combo("combo", 0, p.counters.combo);
  if (p.counters.miss_combo >= 4) combo("miss_combo", 1, p.counters.miss_combo);
}

void PlayModeBadge::draw_overlay(engine::Graphics& g) {
  const PlayState& p = play();
  // Swings between 0.3 and 1, so the words never vanish; a full swing takes about 126 frames.
  const double pulse = 0.65 + 0.35 * std::cos(static_cast<double>(engine().frame_number()) / 20);
  const double y = p.layout.portrait ? 930 : 515;
  g.draw_text_outline(engine().font("font_large_bold"), p.layout.width / 2.0, y, 2,
                      p.run.practice ? "PRACTICE" : "REPLAY", engine::white,
                      engine::black, engine::HAlign::center, engine::VAlign::middle, 1, pulse);
}

double flash_x(const PlayState& p, int panel) {
  if (p.layout.panels == chart::panels_double) return panel < 5 ? 182 + 66 * panel : 504 + 66 * (panel - 5);
  return (p.layout.portrait ? 135 : 343) + 66 * panel;
}

void ReceptorFlash::create() {
  play().feedback.receptor_flash.fill(0);
  set_layer(1);
}

// A hit sets the panel's value to 0. Gaining 0.4 a step, it passes 0.4 to 4.8 in 12 steps, drawn
// as frames 0 to 4. From 5 up nothing is drawn, and an idle panel circles between 5 and about 6.2.
void ReceptorFlash::step() {
  PlayState& p = play();
  for (int i = 0; i < p.layout.panels; ++i) {
    if (p.feedback.receptor_flash[i] < 6) {
      p.feedback.receptor_flash[i] += 0.4;
    } else {
      p.feedback.receptor_flash[i] = 5;
    }
  }
}

void ReceptorFlash::draw_overlay(engine::Graphics& g) {
  const PlayState& p = play();
  const engine::Sprite& flash = engine().sprite("play_receptor_flash");
  engine::DrawParams params;
  params.xscale = params.yscale = note_scale;
  g.set_blend(engine::Blend::additive);
  for (int i = 0; i < p.layout.panels; ++i) {
    if (p.feedback.receptor_flash[i] < 5)
      g.draw_sprite(flash, static_cast<int>(std::floor(p.feedback.receptor_flash[i])), flash_x(p, i), 88, params);
  }
  g.set_blend(engine::Blend::normal);
}

// Full to nothing takes a hundred steps. The object then stays at zero, and show_judging finds it
// and sets its alpha back to 1 for the next mine.
void MineFlash::step() { alpha = std::max(0.0, alpha - 0.01); }

void MineFlash::draw_overlay(engine::Graphics& g) {
  if (alpha > 0) g.draw_rect_gradient(engine::Rect{0, 0, 960, 800}, engine::white, engine::black, alpha);
}

}  // namespace play

#include "play/failure.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "play/conductor.hpp"
#include "play/feedback.hpp"
#include "shell/game.hpp"

namespace play {
namespace {
constexpr int leave_timer = 0;
constexpr int eight_seconds = 480;
}  // namespace

void hb_fail::create() {
  shell::Game& g = game();
  set_layer(10);
  engine().play_sound("play_fail");
  g.device.android_music_stop();
  if (auto* text = screen().find<hb_judge_text>()) text->destroy();
  set_timer(leave_timer, eight_seconds);
}

void hb_fail::step() {
  if (flash_phase) {
    flash_alpha += 0.03;
    if (flash_alpha >= 1) {
      flash_alpha = 1;
      flash_phase = false;
    }
    return;
  }
  flash_alpha = std::max(0.0, flash_alpha - 0.01);
  text_alpha += text_step;
  if (text_alpha <= 0 || text_alpha >= 1) {
    text_alpha = std::clamp(text_alpha, 0.0, 1.0);
    text_step = -text_step;
  }
  angle += 1;
}

void hb_fail::on_timer(int index) {
  if (index != leave_timer) return;
  shell::Game& g = game();
  end_play_objects(g.play);
  if (g.play.portrait) g.device.android_setLandscape();
  leave_play(g, "loading_screen");
}

void hb_fail::draw_overlay(engine::Graphics& g) {
  const PlayState& p = play();
  engine::Engine& e = engine();
  engine::DrawParams text;
  text.alpha = text_alpha;
  engine::DrawParams mine;
  if (p.portrait) {
    if (!flash_phase) {
      g.draw_sprite(e.sprite("fail_text"), 0, 270, 480, text);
      mine.angle = angle;
      g.draw_sprite(e.sprite("play_mine"), 0, 270, 180, mine);
      mine.angle = -angle;
      g.draw_sprite(e.sprite("play_mine"), 0, 270, 780, mine);
      g.draw_sprite(e.sprite("fail_frame_portrait"), 0, 270, 480);
    }
    g.draw_sprite_stretched(e.sprite("fail_flash"), 0, 0, 0, 540, 960, engine::white, flash_alpha);
    return;
  }
  if (!flash_phase) {
    g.draw_sprite(e.sprite("fail_text"), 0, 480, 270, text);
    mine.angle = angle;
    g.draw_sprite(e.sprite("play_mine"), 0, 130, 270, mine);
    mine.angle = -angle;
    g.draw_sprite(e.sprite("play_mine"), 0, 830, 270, mine);
    g.draw_sprite(e.sprite("fail_frame"), 0, 480, 270);
  }
  engine::DrawParams flash;
  flash.alpha = flash_alpha;
  g.draw_sprite(e.sprite("fail_flash"), 0, 480, 270, flash);
}

}  // namespace play

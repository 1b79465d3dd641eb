#include "play/failure.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "game/game.hpp"
#include "play/conductor.hpp"
#include "play/feedback.hpp"
#include "play/play_submission.hpp"

namespace play {
namespace {
constexpr int eight_seconds = 480;
}  // namespace

void StageFailure::create() {
  game::Game& g = game();
  set_layer(10);
  engine().play_sound("cue_failure");
  g.device.stop_song();
  if (auto* text = screen().find<JudgementText>()) text->destroy();
  leave_timer_.start(eight_seconds);
}

void StageFailure::step() {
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

void StageFailure::leave() {
  game::Game& g = game();
  end_play_objects(screen(), g.play);
  // The results show how far the play came, with its failure, once the server has judged
  // it (a broken stage, never a record).
  screen().create<PlaySubmission>();
}

void StageFailure::draw_overlay(engine::Graphics& g) {
  const bool portrait = play().layout.portrait;
  engine::Engine& e = engine();
  // Portrait play has the text in the middle of the tall screen and the mines above and below.
  const double cx = portrait ? 270 : 480, cy = portrait ? 480 : 270;
  const double mine1_x = portrait ? 270 : 130, mine1_y = portrait ? 180 : 270;
  const double mine2_x = portrait ? 270 : 830, mine2_y = portrait ? 780 : 270;
  if (!flash_phase) {
    engine::DrawParams text;
    text.alpha = text_alpha;
    // A dark band keeps the words readable over a bright song picture.
    g.draw_rect({0, cy - 75, portrait ? 540.0 : 960.0, cy + 75}, engine::black, 0.6);
    g.draw_sprite(e.sprite("fail_text"), 0, cx, cy, text);
    engine::DrawParams mine;
    mine.angle = angle;
    g.draw_sprite(e.sprite("play_mine"), 0, mine1_x, mine1_y, mine);
    mine.angle = -angle;
    g.draw_sprite(e.sprite("play_mine"), 0, mine2_x, mine2_y, mine);
    g.draw_sprite(e.sprite(portrait ? "fail_frame_portrait" : "fail_frame"), 0, cx, cy);
  }
  if (portrait) {
    g.draw_sprite_stretched(e.sprite("fail_flash"), 0, 0, 0, 540, 960, engine::white, flash_alpha);
  } else {
    engine::DrawParams flash;
    flash.alpha = flash_alpha;
    g.draw_sprite(e.sprite("fail_flash"), 0, 480, 270, flash);
  }
}

}  // namespace play

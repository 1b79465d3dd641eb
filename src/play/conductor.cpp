#include "play/conductor.hpp"

#include <cmath>

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"
#include "play/life_bar.hpp"
#include "play/record_submission.hpp"
#include "play/timing_effects.hpp"

namespace play {
namespace {
constexpr int end_timer = 0, back_timer = 1;
constexpr int two_seconds = 120;
}  // namespace

void wake_entries_near_track(PlayState& p) {
  const double spd = p.clock.scroll_speed;
  const bool frozen = std::abs(spd) < 1e-9;
  // The scroll positions drawn 33 pixels beyond the bottom and the top edge; with a
  // negative speed the two swap sides.
  double a = 0, b = 0;
  if (!frozen) {
    a = std::floor(p.clock.scroll_position + (p.layout.height - 47) / spd);
    b = std::ceil(p.clock.scroll_position - 113 / spd);
    if (spd < 0) {
      a = std::floor(p.clock.scroll_position - 113 / spd);
      b = std::ceil(p.clock.scroll_position + (p.layout.height - 47) / spd);
    }
  }
  for (TrackEntry* entry : p.clock.track) {
    if (entry == nullptr) continue;
    entry->set_active(true);
    if (frozen) continue;
    const double lo = std::min(entry->scroll_start, entry->scroll_end);
    const double hi = std::max(entry->scroll_start, entry->scroll_end);
    if (lo > a || hi < b) entry->set_active(false);
  }
}

void end_play_objects(PlayState& p) {
  for (TrackEntry* entry : p.clock.track) {
    if (entry != nullptr) entry->destroy();
  }
  p.clock.track.clear();
  p.chart.song_lists = chart::TimingLists{};
}

void leave_play(game::Game& game, const char* screen) {
  if (game.play.run.command_mode) {
    game.engine.quit(0);
    return;
  }
  game.engine.goto_screen(screen);
}

void Conductor::create() {
  PlayState& p = play();
  p.clock.conductor_alive = true;
  p.clock.judged_this_frame = false;
  p.clock.scroll_speed = p.clock.note_speed * first_speed_ratio(p);
  start_time = engine().micros();
  time = 0;
  music_due = p.chart.offset <= 0 ? 1 : 0;
  music_started = 0;
  p.clock.song_ended = false;
  back_pressed_once = 0;
  reset_timing_effects(p);
}

void Conductor::on_destroy() { play().clock.conductor_alive = false; }

void Conductor::begin_step() {
  PlayState& p = play();
  game::Game& g = game();
  p.clock.judged_this_frame = false;
  time = engine().micros() - start_time;
  if (p.clock.song_ended) return;
  if (music_started == 0) {
    const double seconds = static_cast<double>(time) / 1000000.0;
    if (p.chart.offset <= 0) {
      g.device.play_song(std::abs(p.chart.offset) * 1000 + g.settings.song_offset_ms);
      music_started = 1;
    } else if (seconds >= p.chart.offset) {
      // The first term is 0 or slightly negative: this frame's overshoot.
      g.device.play_song((p.chart.offset - seconds) * 1000 + g.settings.song_offset_ms);
      music_started = 1;
      music_due = 1;
    }
  }
  advance_clock(p, engine().frame_seconds(), g.options.judging);
}

void Conductor::step() {
  PlayState& p = play();
  game::Game& g = game();
  // The end of the song: the music has stopped for two seconds.
  if (p.run.watch_song_end && music_due == 1 && !g.device.song_playing() && timer_idle(end_timer) &&
      !p.counters.stage_failed && !p.clock.song_ended) {
    set_timer(end_timer, two_seconds);
  }
  update_scroll_position(p);
  // The device's back key: a first press asks for confirmation, a second one quits.
  if (engine().input().key_pressed(engine::keys::back) && !p.clock.song_ended && g.device.song_playing()) {
    if (back_pressed_once == 1) {
      quit_song();
    } else {
      if (timer_idle(back_timer)) set_timer(back_timer, two_seconds);
      g.device.show_toast("Press Back again to quit the song.");
      back_pressed_once = 1;
    }
  }
}

void Conductor::on_timer(int index) {
  PlayState& p = play();
  game::Game& g = game();
  if (index == back_timer) {
    back_pressed_once = 0;
  } else if (index == end_timer && !g.device.song_playing() && !p.clock.song_ended) {
    p.clock.song_ended = true;
    end_play_objects(p);
    screen().create<RecordSubmission>();
  }
}

void Conductor::quit_song() {
  PlayState& p = play();
  game::Game& g = game();
  p.clock.song_ended = true;
  end_play_objects(p);
  const double length = g.device.song_duration_ms();
  const double position = g.device.song_position_ms();
  g.device.stop_song();
  if (p.layout.portrait) g.device.set_landscape();
  if (position > length / 2) {
    p.records.new_record = false;  // a quit play sets no record
    engine().goto_screen(game::screens::results);
  } else {
    leave_play(g, game::screens::loading);
  }
}

void Conductor::end_step() {
  PlayState& p = play();
  if (!p.clock.song_ended) wake_entries_near_track(p);
  run_timing_effects(p);
}

void Conductor::draw(engine::Graphics& g) {
  const PlayState& p = play();
  const game::Game& gm = game();
  if (!(gm.options.hide_background && p.chart.background_loaded)) {
    const engine::Sprite& back = p.chart.background.valid() ? p.chart.background : engine().sprite("banner_default");
    g.draw_sprite_stretched(back, 0, 0, 0, p.layout.width, p.layout.height, engine::white, 0.7);
  }
  if (gm.options.hide_receptors || gm.noteskins.recei == nullptr) return;
  const engine::Sprite& recei = *gm.noteskins.recei;
  engine::DrawParams params;
  params.xscale = params.yscale = note_scale;
  engine::DrawParams glow = params;
  glow.alpha = std::max(0.0, p.counters.beat_glow);
  const auto pair = [&](double x) {
    g.draw_sprite(recei, 0, x, receptor_y, params);
    g.draw_sprite(recei, 1, x, receptor_y, glow);
  };
  if (p.layout.panels == chart::panels_double) {
    pair(319);
    pair(639);
  } else {
    pair(p.layout.width / 2.0);
  }
}

}  // namespace play

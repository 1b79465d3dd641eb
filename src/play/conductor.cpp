#include "play/conductor.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"
#include "play/feedback.hpp"
#include "play/play_submission.hpp"
#include "play/replay_files.hpp"
#include "play/results.hpp"

namespace play {
namespace {
constexpr int two_seconds = 120;
}  // namespace

void end_play_objects(engine::Screen& screen, PlayState& p) {
  for (TrackEntry* entry : screen.find_all<TrackEntry>()) entry->destroy();
  p.chart.song_lists = chart::TimingLists{};
}

void leave_play(game::Game& game, const char* screen) {
  game.play.run.replay.reset();  // a replay watched is over
  if (game.play.run.command_mode) {
    game.engine.quit(0);
    return;
  }
  game.engine.goto_screen(screen);
}

void Conductor::create() {
  PlayState& p = play();
  p.clock = p.rules->clock();
  p.counters = p.rules->counters();
  if (p.run.autoplay) bot_.emplace();
  if (!p.run.replay) start_recording(game());
  p.timing.presses.clear();
  last_row_ = std::max(1.0, rules::last_row_position(p.rules->track()));
  replay_frame_ = 0;
  replay_time_ = 0;
  start_time = engine().micros();
  time = 0;
  music_due = p.chart.offset <= 0;
  music_started = false;
  p.song_ended = false;
  back_pressed_once = false;
}

void Conductor::begin_step() {
  PlayState& p = play();
  game::Game& g = game();
  time = engine().micros() - start_time;
  if (!p.song_ended && !music_started) {
    const double seconds = static_cast<double>(time) / 1000000.0;
    const double song_offset = p.run.replay ? p.run.replay->song_offset_ms : g.settings.song_offset_ms;
    if (p.chart.offset <= 0) {
      g.device.play_song(std::abs(p.chart.offset) * 1000 + song_offset);
      music_started = true;
    } else if (seconds >= p.chart.offset) {
      // The first term is 0 or slightly negative: this frame's overshoot.
      g.device.play_song((p.chart.offset - seconds) * 1000 + song_offset);
      music_started = true;
      music_due = true;
    }
  }
  run_rules();
}

void Conductor::run_rules() {
  PlayState& p = play();
  rules::Play& rules = *p.rules;
  if (p.run.replay) {
    // A replay runs the rules on its own frames, their lengths and their events, as many
    // as the time shown has passed: the track keeps with the music whatever the display's
    // rate.
    const std::vector<rules::ReplayFrame>& frames = p.run.replay->frames;
    replay_time_ += engine().frame_seconds();
    while (replay_frame_ < frames.size() && replay_time_ >= frames[replay_frame_].seconds - 1e-9) {
      const rules::ReplayFrame& frame = frames[replay_frame_++];
      replay_time_ -= frame.seconds;
      rules.begin_frame(frame.seconds);
      show_frame(rules.end_frame(frame.events));
    }
  } else {
    const bool recorded = !rules.ended();  // nothing is judged after the end: not kept
    const double seconds = engine().frame_seconds();
    rules.begin_frame(seconds);
    // The panels' steps of the frame, each with its time (game/panel_input.hpp), or the bot's.
    std::vector<rules::PanelEvent> events = bot_ ? bot_->plan(rules) : game().panels.events();
    const rules::FrameReport& report = rules.end_frame(events);
    if (recorded) p.recording.frames.push_back(rules::ReplayFrame{seconds, std::move(events)});
    show_frame(report);
  }
}

void Conductor::end_replay() {
  PlayState& p = play();
  p.song_ended = true;
  p.rules->finish();
  end_play_objects(screen(), p);
  game().device.stop_song();
  switch (p.run.replay->end) {
    case rules::PlayEnd::song: screen().create<PlaySubmission>(); break;
    case rules::PlayEnd::quit: engine().goto_screen(game::screens::results); break;
    case rules::PlayEnd::failed:
      // A failed stage fails again in the replay's last frame and never comes here.
      engine::log_line("replay: the play failed its stage, but the replay did not");
      engine().goto_screen(game::screens::results);
      break;
  }
}

void Conductor::show_frame(const rules::FrameReport& report) {
  PlayState& p = play();
  for (const rules::NoteEvent& note : report.notes) {
    if (note.kind == rules::NoteEvent::Kind::tap) {
      const double where = p.rules->track().blocks[note.block].row_position(note.row) / last_row_;
      p.timing.presses.push_back({std::clamp(where, 0.0, 1.0), note.error_ms});
    }
  }
  show_judging(screen(), p, report);
}

void show_judging(engine::Screen& screen, PlayState& p, const rules::FrameReport& report) {
  p.clock = p.rules->clock();
  p.counters = p.rules->counters();
  for (const rules::NoteEvent& note : report.notes) {
    if (note.kind == rules::NoteEvent::Kind::mine) {
      auto* overlay = screen.find<MineFlash>();
      if (overlay == nullptr) overlay = &screen.create<MineFlash>();
      overlay->alpha = 1;
    } else {
      p.feedback.last_judgement = note.judgement;
    }
  }
  for (std::size_t i = 0; i < report.flashed.size(); ++i) {
    if (report.flashed[i]) p.feedback.receptor_flash[i] = 0;
  }
  if (report.failed) p.song_ended = true;
}

void Conductor::step() {
  PlayState& p = play();
  game::Game& g = game();
  if (submit_after_frame_ != 0 && engine().frame_number() > submit_after_frame_) {
    submit_after_frame_ = 0;
    screen().create<PlaySubmission>();
  }
  // A replay ends where its play ended.
  if (p.run.replay && replay_frame_ >= p.run.replay->frames.size() && !p.song_ended &&
      !p.counters.stage_failed) {
    end_replay();
    return;
  }
  // The end of the song: the music has stopped for two seconds.
  if (p.run.watch_song_end && !p.run.replay && music_due && !g.device.song_playing() && !end_timer_.running() &&
      !p.counters.stage_failed && !p.song_ended) {
    end_timer_.start(two_seconds);
  }
  // Meanwhile the results' pictures and fonts are loaded, so that their first frame does not
  // wait for them.
  if (end_timer_.running()) preload_results(engine(), results_preloaded_, engine::frame_work_until());
  // The device's back key: a first press asks for confirmation, a second one quits.
  if (engine().input().key_pressed(engine::keys::back) && !p.song_ended && g.device.song_playing()) {
    if (p.run.replay) {
      // Watching a replay: Back stops it at once.
      p.song_ended = true;
      p.rules->finish();
      end_play_objects(screen(), p);
      g.device.stop_song();
      if (p.layout.portrait) g.device.set_landscape();
      leave_play(g, game::screens::loading);
    } else if (back_pressed_once) {
      quit_song();
    } else {
      if (!back_timer_.running()) back_timer_.start(two_seconds);
      g.device.show_toast("Press Back again to quit the song.");
      back_pressed_once = true;
    }
  }
}

void Conductor::end_song() {
  const auto until = engine::frame_work_until();
  PlayState& p = play();
  game::Game& g = game();
  if (!g.device.song_playing() && !p.song_ended) {
    p.song_ended = true;
    p.rules->finish();
    end_play_objects(screen(), p);
    keep_replay(g, rules::PlayEnd::song);
    // The results open in a frame of their own where keeping the replay took this one's time.
    if (std::chrono::steady_clock::now() >= until) {
      submit_after_frame_ = engine().frame_number();
      return;
    }
    screen().create<PlaySubmission>();
  }
}

void Conductor::quit_song() {
  PlayState& p = play();
  game::Game& g = game();
  p.song_ended = true;
  p.rules->finish();
  end_play_objects(screen(), p);
  keep_replay(g, rules::PlayEnd::quit);
  const double length = g.device.song_duration_ms();
  const double position = g.device.song_position_ms();
  g.device.stop_song();
  if (p.layout.portrait) g.device.set_landscape();
  if (position > length / 2) {
    // The server judges a quit play too: it credits the profile as the results did.
    screen().create<PlaySubmission>();
  } else {
    leave_play(g, game::screens::loading);
  }
}

void Conductor::draw(engine::Graphics& g) { draw_play_background(engine(), game(), g); }

void draw_play_background(engine::Engine& engine, const game::Game& gm, engine::Graphics& g) {
  const PlayState& p = gm.play;
  if (!(gm.options.hide_background && p.chart.background_loaded)) {
    const engine::Sprite& back = p.chart.background.valid() ? p.chart.background : engine.sprite("banner_default");
    g.draw_sprite_stretched(back, 0, 0, 0, p.layout.width, p.layout.height, engine::white, 0.7);
  }
  if (gm.options.hide_receptors || gm.noteskins.receptor_row == nullptr) return;
  const engine::Sprite& receptors = *gm.noteskins.receptor_row;
  engine::DrawParams params;
  params.xscale = params.yscale = note_scale;
  engine::DrawParams glow = params;
  glow.alpha = std::max(0.0, p.feedback.beat_glow);
  const auto pair = [&](double x) {
    g.draw_sprite(receptors, 0, x, receptor_y, params);
    g.draw_sprite(receptors, 1, x, receptor_y, glow);
  };
  if (p.layout.panels == chart::panels_double) {
    pair(319);
    pair(639);
  } else {
    pair(p.layout.width / 2.0);
  }
}

}  // namespace play

/*
 * Runs a lesson in fixed order: timed texts, five taps, one hold, closing texts, then a change of
 * screen. on_moment sets the first tap moving; after that step drives everything, each tap handing
 * over to the next and the last one starting the timer for the hold. The number in stage steers
 * the words as well: they fade in while it is even and out while it is odd. No rules judge the
 * player here; show_perfect writes results straight into the play state for the borrowed play
 * objects.
 */
#include "play/tutorial.hpp"

#include <algorithm>

#include "engine/core/ini.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"
#include "game/panel_bindings.hpp"
#include "game/settings_file.hpp"
#include "play/feedback.hpp"
#include "play/life_bar.hpp"
#include "ui/screen_frame.hpp"

namespace play {
namespace {

// Pixels, and pixels per step: the way from 570 up to the receptors at 80 takes 123 steps.
constexpr double note_start_y = 570, note_speed = 4;
constexpr int two_seconds = 120, last_text_frames = 210;  // 3.5 seconds
constexpr double track_left = 960 / 2.0 - 160;
// track_left is the left edge of the lane of panel 0; our pictures are drawn by their centres.
constexpr double lane_half_width = 33;

// Panels count from 0 here, unlike Tap::panel: panel 2 lies at 320 + 33 + 128 = 481.
double lane_x(int panel) { return track_left + lane_half_width + 64 * panel; }

constexpr engine::Rect centre_areas[2] = {{148, 194, 296, 346}, {656, 195, 809, 346}};

// The five taps in their order, each with the pad area(s) that take it, its panel (from 1:
// its note, its flash, and its key, which takes the tap from the keyboard or a dance mat),
// and the fields that say it is on its way, shown and pressed.
struct Tap {
  // Taps with one area leave the second rectangle zeroed; area_count keeps it from being tested.
  engine::Rect areas[2];
  int area_count;
  int panel;
  // Pointers to members let one loop serve five sets of fields.
  bool Tutorial::*move;
  bool Tutorial::*shown;
  int Tutorial::*pressed;
};

// The index in this table is the order of the lesson, not the panel, and it also selects
// holding_touch_ and held_by_panel_. The centre must stay first, as release_pads, run_taps and
// centre_held rely on entry 0.
constexpr Tap taps[5] = {
    {{centre_areas[0], centre_areas[1]},
     2,
     3,
     &Tutorial::centre_moving,
     &Tutorial::centre_shown,
     &Tutorial::centre_pressed},
    {{{24, 334, 167, 514}},
     1,
     1,
     &Tutorial::down_left_moving,
     &Tutorial::down_left_shown,
     &Tutorial::down_left_pressed},
    {{{24, 24, 162, 202}}, 1, 2, &Tutorial::up_left_moving, &Tutorial::up_left_shown, &Tutorial::up_left_pressed},
    {{{790, 25, 931, 207}}, 1, 4, &Tutorial::up_right_moving, &Tutorial::up_right_shown, &Tutorial::up_right_pressed},
    {{{790, 334, 931, 514}},
     1,
     5,
     &Tutorial::down_right_moving,
     &Tutorial::down_right_shown,
     &Tutorial::down_right_pressed},
};

bool in_areas(const Tap& tap, double x, double y) {
  for (int i = 0; i < tap.area_count; ++i) {
    if (tap.areas[i].contains(x, y)) return true;
  }
  return false;
}

// Indexed by moving_lane, a panel from 0, and not by the order of the taps.
constexpr const char* note_pictures[5] = {"noteskin_down_left", "noteskin_up_left", "noteskin_center",
                                          "noteskin_up_right", "noteskin_down_right"};

}  // namespace

void Tutorial::create() {
  PlayState& p = play();
  p.layout.panels = 5;
  p.counters.combo = p.counters.miss_combo = 0;
  // The borrowed play pieces lay themselves out as in landscape single play.
  p.layout.portrait = false;
  p.layout.width = 960;
  p.layout.height = 540;
  p.feedback.last_judgement = 0;
  screen().create<JudgementText>();
  engine::StreamPlayer& music = engine().audio().preview();
  music.set_volume(1);
  music.play_file(engine().assets().sound_path("music_tutorial"), 0);
  start_timeline(tutorial_text_moments);
}

void Tutorial::on_moment(int moment) {
  if (moment == tutorial_text_moments[0]) {
    stage = 0;
    txt = "Welcome to Pellomira!";
  } else if (moment == tutorial_text_moments[1]) {
    // An odd stage sets no text: the old words fade out before the next moment replaces them.
    stage = 1;
  } else if (moment == tutorial_text_moments[2]) {
    stage = 2;
    txt = "Here are the basics to get started.";
  } else if (moment == tutorial_text_moments[3]) {
    stage = 3;
  } else if (moment == tutorial_text_moments[4]) {
    centre_moving = true;
    PlayState& p = play();
    p.layout.steps_type = "pump-single";
    screen().create<ReceptorFlash>();
    screen().create<LifeBar>();
    p.counters = rules::Counters{};
    p.clock.bpm = 90;
    life_shown_ = true;
  }
}

void Tutorial::step() {
  // The life bar fills to half, as at the start of a play.
  if (life_shown_) play().counters.life = std::min(50.0, play().counters.life + 1);
  alpha += alpha_speed_;
  // alpha may pass 0 or 1 by one step before it turns, which is why draw clamps it.
  if (alpha > 1 || alpha < 0) alpha_speed_ = -alpha_speed_;
  text_alpha = stage % 2 == 0 ? std::min(1.0, text_alpha + 0.01) : std::max(0.0, text_alpha - 0.01);
  keep_music_looping();

  // Above this line are the parts that go on during the question: life bar, fades and music.
  if (finished_ || leave_question_ != 0) return;  // the steps wait while the question is open
  if (engine().input().key_pressed(engine::keys::back)) {
    leave_question_ = engine().dialogs().ask_question("Leave the tutorial?");
    // The position is taken before the timeline stops, so that a refusal can resume there.
    paused_moment_ = timeline_position();
    stop_timeline();
    return;
  }
  // Old presses are let go before new ones are taken, so a tap taken in this step stays lit at
  // least until the next.
  release_pads();
  run_taps();
  if (hold_moving) run_hold();
}

void Tutorial::async_dialog(const engine::DialogEvent& event) {
  if (event.id != leave_question_ || leave_question_ == 0) return;
  // Cleared first, because a set id holds back both step and the timers.
  leave_question_ = 0;
  // Left early, it ends as a finished one does: the main menu opens it again.
  if (event.ok) {
    finish();
    return;
  }
  start_timeline(tutorial_text_moments);
  // Must follow the restart: it carries the timeline on from where the question interrupted it.
  set_timeline_position(paused_moment_);
}

void Tutorial::keep_music_looping() {
  engine::StreamPlayer& music = engine().audio().preview();
  // Looping is done by starting again whenever playback has ended. The check for failure avoids a
  // new attempt on each step, and next_closing_text clears music_loops_ so that the faded music
  // stays off.
  if (music_loops_ && !music.failed() && !music.is_playing()) music.play(0);
}

void Tutorial::release_pads() {
  const engine::Input& in = engine().input();
  for (int i = 0; i < 5; ++i) {
    int& pressed = this->*taps[i].pressed;
    if (pressed == 0 || (i == 0 && hold_moving)) continue;  // the hold shows the centre itself
    bool still_held = false;
    if (held_by_panel_[i]) {
      still_held = game().panels.held(taps[i].panel);
    } else {
      // The touch is followed by its id, so a finger that slides off the pad keeps it lit until
      // lifted.
      for (const engine::Touch& t : in.touches()) still_held |= t.id == holding_touch_[i] && !t.released;
    }
    if (!still_held) pressed = 0;
  }
}

void Tutorial::run_taps() {
  for (int i = 0; i < 5; ++i) {
    const Tap& tap = taps[i];
    // One tap at a time has its move flag set; the others are passed over.
    if (!(this->*tap.move)) continue;
    moving_lane = tap.panel - 1;
    if (note_y > receptor_y) {
      note_y = std::max(receptor_y, note_y - note_speed);
      // Before the note arrives no press is looked at. In the step of its arrival the code goes
      // on, so a press in that very step counts.
      if (note_y > receptor_y) return;
      this->*tap.shown = true;
      if (i == 0) {
        stage = 4;
        txt = "Press the steps!";
      }
    }
    // The note waits on the receptor row until its pad is touched.
    const engine::Input& in = engine().input();
    bool taken = false;
    held_by_panel_[i] = false;
    for (const engine::Touch& t : in.touches()) {
      // Only a new press counts; a finger already resting on the pad does not take the tap.
      if (t.pressed && in_areas(tap, t.x, t.y)) {
        taken = true;
        holding_touch_[i] = t.id;
        break;
      }
    }
    if (!taken && game().panels.pressed(tap.panel)) {
      taken = true;
      held_by_panel_[i] = true;
    }
    if (!taken) return;
    this->*tap.pressed = 1;
    note_y = note_start_y;
    show_perfect(tap.panel);
    this->*tap.move = false;
    if (i + 1 < 5) {
      // The next tap's flag is set as this one's is cleared, and note_y is already back at the
      // start. The return below leaves the first movement to the next step.
      this->*taps[i + 1].move = true;
      moving_lane = taps[i + 1].panel - 1;
    } else {
      // Going from 4 to 7 makes the stage odd, so the request fades out during the two seconds
      // before the hold.
      stage = 7;
      hold_timer.start(two_seconds);
    }
    return;
  }
}

// Nothing moves on while the player is asked whether to leave: the timer waits a frame.
bool Tutorial::waiting_for_answer(engine::Timer& timer) {
  if (leave_question_ == 0) return false;
  timer.start(1);
  return true;
}

void Tutorial::bring_hold() {
  if (waiting_for_answer(hold_timer)) return;
  stage = 8;
  txt = "Here comes a long step: hold it down to its end.";
  hold_moving = true;
}

// The closing texts, two seconds apart.
void Tutorial::next_closing_text() {
  if (waiting_for_answer(closing_timer)) return;
  // Each case sets the stage that the next call will find: 9, 10, 11, 12, and from 12 the default
  // case ends the lesson.
  switch (stage) {
    case 9:
      stage = 10;
      txt = "Easy?";
      closing_timer.start(two_seconds);
      break;
    case 10:
      stage = 11;
      closing_timer.start(two_seconds);
      break;
    case 11:
      stage = 12;
      txt = "Now let's play Pellomira!";
      music_loops_ = false;
      engine().audio().preview().fade_to(0, 2000);
      closing_timer.start(last_text_frames);
      break;
    default: finish();
  }
}

// Unlike release_pads, this goes by position: a finger may slide onto either centre area, or
// change from one to the other, and still hold.
bool Tutorial::centre_held() const {
  const engine::Input& in = engine().input();
  if (game().panels.held(taps[0].panel)) return true;
  for (const engine::Touch& t : in.touches()) {
    if (!t.released && in_areas(taps[0], t.x, t.y)) return true;
  }
  return false;
}

void Tutorial::run_hold() {
  if (head > receptor_y) {
    // Head and tail rise by the same amount, so the length is kept while the head stops exactly on
    // the receptors. From 570 and 800 the tail is then at 310 and needs 58 held steps to reach 80.
    const double rise = std::min(note_speed, head - receptor_y);
    head -= rise;
    fin -= rise;
    return;
  }
  const bool held = centre_held();
  centre_pressed = held ? 1 : 0;
  // Only now that the hold has arrived does holding count; a step pressed too early and let
  // go is asked for again.
  txt = held ? "Keep holding the step!" : "Step on the centre and hold it!";
  if (!held) return;  // the tail waits while the centre is let go
  // The head is rewarded once, however often the player lets go and steps on again.
  if (!hold_checked) {
    hold_checked = true;
    show_perfect(3);
  }
  fin = std::max(receptor_y, fin - note_speed);
  if (fin > receptor_y) return;
  show_perfect(3);
  // From here release_pads looks after the centre again; clearing centre_pressed turns the pad off
  // even under a finger that is still down.
  hold_moving = false;
  centre_pressed = 0;
  head = note_start_y;
  fin = 800;
  stage = 9;
  closing_timer.start(two_seconds);
}

void Tutorial::show_perfect(int flash_panel) {
  PlayState& p = play();
  p.feedback.last_judgement = 1;
  // flash_panel counts from 1, the array from 0. Combo and life are left as they are.
  p.feedback.receptor_flash[flash_panel - 1] = 0;
}

void Tutorial::finish() {
  // Both the answer to the question and the closing timer can lead here; the flag also stops step.
  if (finished_) return;
  finished_ = true;
  game::Game& g = game();
  engine().audio().stop_all();
  // The closing fade took this shared player down to 0, so its volume is put back for whoever uses
  // it next.
  engine().audio().preview().set_volume(1);
  // A repeated lesson returns to the main menu and writes nothing; the first one goes on to the
  // title.
  if (g.settings.tutorial_done) {
    engine().goto_screen(game::screens::main_menu);
    return;
  }
  g.settings.tutorial_done = true;
  // A failed write does not keep the player here: the flag stays set in memory and the message
  // tells what to expect.
  if (!game::write_tutorial_done(g)) {
    engine::log_line("tutorial: cannot store first_time in " + g.paths.settings_file());
    g.device.show_toast("The game could not save its settings: the tutorial will show again next time.");
  }
  engine().goto_screen(game::screens::title);
}

void Tutorial::draw(engine::Graphics& g) {
  ui::draw_glowing_background(engine(), g, "bg_hexagons", std::clamp(alpha, 0.0, 1.0));

  engine::DrawParams scaled;
  scaled.xscale = scaled.yscale = note_scale;
  g.draw_sprite(engine().sprite("noteskin_receptors"), 0, 480, receptor_y, scaled);
  const bool note_on_its_way =
      centre_moving || down_left_moving || up_left_moving || up_right_moving || down_right_moving;
  if (note_on_its_way) {
    const engine::Sprite& note = engine().sprite(note_pictures[moving_lane]);
    g.draw_sprite(note, animation_frame(note, note_animation_speed), lane_x(moving_lane), note_y, scaled);
  }
  if (hold_moving) {
    const double x = lane_x(2);
    // The body hangs from the head down to the tail, and the end and head pictures are drawn over
    // its edges. The maximum prevents a negative height.
    g.draw_sprite_stretched(engine().sprite("noteskin_center_body"), 0, x - 33, head, 66, std::max(0.0, fin - head));
    g.draw_sprite(engine().sprite("noteskin_center_bottom"), 0, x, fin, scaled);
    const engine::Sprite& head_picture = engine().sprite("noteskin_center");
    g.draw_sprite(head_picture, animation_frame(head_picture, note_animation_speed), x, head, scaled);
  }

  const engine::Sprite& centre = engine().sprite("pad_center");
  const engine::Sprite& blue = engine().sprite("pad_corner_blue");
  const engine::Sprite& red = engine().sprite("pad_corner_red");
  engine::DrawParams mirrored;
  mirrored.mirror = true;
  if (centre_shown) {
    // The pressed field serves as the picture's frame number, and both centre pads share one
    // field.
    g.draw_sprite(centre, centre_pressed, 735, 270);
    g.draw_sprite(centre, centre_pressed, 226, 270);
  }
  if (down_left_shown) g.draw_sprite(blue, down_left_pressed, 98, 424, mirrored);
  if (up_left_shown) g.draw_sprite(red, up_left_pressed, 98, 116, mirrored);
  if (up_right_shown) g.draw_sprite(red, up_right_pressed, 862, 116);
  if (down_right_shown) g.draw_sprite(blue, down_right_pressed, 862, 424);
  const bool keyboard = !engine().host().has_touch_screen();
  if (keyboard) draw_pad_keys(g);

  // The words fade in and out; a dark band behind them, and full opacity from halfway,
  // keep them readable over the glowing hexagons.
  const engine::Font& font = engine().font("font_text");
  // At a text_alpha of 0.5 the words are already opaque, 50 steps into the fade.
  const double shown = std::min(1.0, 2 * text_alpha);
  if (shown > 0 && !txt.empty()) {
    // Stage 4 lasts through all five taps, so the keys stay on show until the last one is taken.
    const bool asks_for_steps = keyboard && (stage == 4 || stage == 8);
    // Under the request for a step on a machine without a touch screen: the pad's keys.
    std::string keys_hint = "On the keyboard: the keys";
    for (int panel = 1; panel <= 5; ++panel) keys_hint += " " + engine::key_name(game::panel_key(game(), panel));
    // The band fits the wider of the two lines, with 30 pixels to spare on each side.
    const double w = std::max(g.text_width(font, txt), asks_for_steps ? g.text_width(font, keys_hint) : 0.0) + 60;
    g.draw_rect({480 - w / 2, 246, 480 + w / 2, asks_for_steps ? 320.0 : 294.0}, engine::black, 0.65 * shown);
    g.draw_text(font, 480, 270, txt, engine::HAlign::center, engine::VAlign::middle, engine::white, shown);
    if (asks_for_steps)
      g.draw_text(font, 480, 300, keys_hint, engine::HAlign::center, engine::VAlign::middle, engine::white, shown);
  }
}

void Tutorial::draw_pad_keys(engine::Graphics& g) {
  struct PadKey {
    bool Tutorial::*shown;
    double x, y;
    int panel;
  };
  // The centres repeat those of the pad pictures in draw, so moving a pad means changing both
  // places.
  static constexpr PadKey pad_keys[] = {
      {&Tutorial::centre_shown, 735, 270, 3},   {&Tutorial::centre_shown, 226, 270, 3},
      {&Tutorial::down_left_shown, 98, 424, 1}, {&Tutorial::up_left_shown, 98, 116, 2},
      {&Tutorial::up_right_shown, 862, 116, 4}, {&Tutorial::down_right_shown, 862, 424, 5}};
  const engine::Font& font = engine().font("font_large_bold");
  for (const PadKey& pad : pad_keys) {
    if (!(this->*pad.shown)) continue;
    // The key is looked up at each drawing, so the label follows the current binding.
    g.draw_text_outline(font, pad.x, pad.y, 2, engine::key_name(game::panel_key(game(), pad.panel)), engine::white,
                        engine::black, engine::HAlign::center, engine::VAlign::middle);
  }
}

}  // namespace play

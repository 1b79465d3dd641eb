/*
 * Runs practice: the player picks a stretch of measures, plays it over and over at a chosen rate,
 * and can pause to step through it by beats. begin_step reads the panels once per frame and acts
 * by stage_, which moves between choosing, playing and paused. While playing, run_frame drives the
 * rules through practice_, copies their state to the shared PlayState with show_judging and
 * restarts the music at each new pass. The music has to be started again whenever the clock jumps
 * or the rate changes, and play_music_here reads both from practice_, so it comes after those
 * changes. The draw methods only read this state.
 */
#include "play/practice_conductor.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "chart/text_conventions.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"
#include "play/conductor.hpp"
#include "rules/timing_effects.hpp"

namespace play {
namespace {

// Panel numbers on the first pad. The same arrow on the second pad is 5 higher, so up_left is 2 or
// 7 in double play.
constexpr int down_left = 1, up_left = 2, centre = 3, up_right = 4, down_right = 5;
constexpr int shown_passes = 6;  // the newest passes listed
const engine::Color highlight{255, 214, 60}, chosen_colour{120, 230, 140}, quiet{150, 170, 200};

// "Measures 8-12"; in a sentence "measures 8-12".
std::string section_text(const rules::Section& s, bool capital = true) {
  const std::string text = s.first == s.last ? "measure " + std::to_string(s.first)
                                             : "measures " + std::to_string(s.first) + "-" + std::to_string(s.last);
  return capital ? char(std::toupper(text[0])) + text.substr(1) : text;
}

// "+1.2 ±3.4": the mean error and the spread about it.
std::string timing_text(const rules::TimingError& timing) {
  char text[48];
  // A mean that would round to zero is printed as zero itself, so that -0.03 gives "+0.0" and not
  // "-0.0".
  std::snprintf(text, sizeof text, "%+.1f \u00b1%.1f", std::abs(timing.mean_ms) < 0.05 ? 0.0 : timing.mean_ms,
                timing.spread_ms);
  return text;
}

// What the panels do, as lines no wider than `width`: as many items on a line as fit.
std::vector<std::string> help_lines(engine::Graphics& g, const engine::Font& font, double width,
                                    const std::vector<std::string>& items) {
  std::vector<std::string> lines;
  for (const std::string& item : items) {
    // Items are never split: one that is wider than width by itself still gets a line of its own.
    if (!lines.empty() && g.text_width(font, lines.back() + "    " + item) <= width) {
      lines.back() += "    " + item;
    } else {
      lines.push_back(item);
    }
  }
  return lines;
}

constexpr double help_line_height = 20;

// The start of the help item of both up panels together: Escape does the same where there
// is a keyboard.
std::string up_panels_text(engine::Engine& e) {
  return e.host().has_touch_screen() ? "Both up pads: " : "Both up panels or Escape: ";
}

}  // namespace

void PracticeConductor::create() {
  PlayState& p = play();
  set_layer(3);  // over the notes, the life bar and the touch pads: the strip and the lists are read first
  // p.rules must exist by now: the practice is built on it, and the load and the hardest sections
  // below come from the practice's chart track.
  practice_.emplace(*p.rules);
  load_ = rules::measure_load(practice_->chart_track(), p.rules->lists(), p.layout.panels);
  hardest_ = rules::hardest_sections(load_, rules::hardest_section_measures, 3);
  // Marks above 0 are measures, marks below 0 are hardest sections, and 0 is not used. With three
  // sections the marks run -3, -2, -1, 1, 2 and so on, and the first section is marked at the
  // start.
  mark_ = hardest_.empty() ? 1 : -static_cast<int>(hardest_.size());
  if (p.run.autoplay) bot_.emplace();
  p.song_ended = false;
  // Copied once here, so that objects drawing from PlayState have the rules' values before the
  // first show_judging.
  p.clock = p.rules->clock();
  p.counters = p.rules->counters();
  engine::log_line("practice: " + std::to_string(practice_->measures()) + " measures, " +
                   std::to_string(hardest_.size()) + " hardest sections");
}

const rules::Section& PracticeConductor::marked_hardest() const {
  // Needs mark_ below 0. With three sections, -3 gives index 0 and -1 gives index 2; a positive
  // mark would turn into a huge unsigned number and read outside the vector.
  return hardest_[hardest_.size() - static_cast<std::size_t>(-mark_)];
}

bool PracticeConductor::pressed(int panel) const {
  const game::PanelInput& panels = game().panels;
  return panels.pressed(panel) || (play().layout.panels == chart::panels_double && panels.pressed(panel + 5));
}

// Tells one up panel from both together. A single panel acts on its release, since at the press it
// is not yet known whether the other will follow. Returns -1 for up-left, 1 for up-right and 0 for
// neither; chord is true only in the frame in which both come to be held.
int PracticeConductor::up_panel_released(bool& chord) {
  const game::PanelInput& panels = game().panels;
  const bool two_pads = play().layout.panels == chart::panels_double;
  const auto held = [&](int panel) { return panels.held(panel) || (two_pads && panels.held(panel + 5)); };
  const auto released = [&](int panel) { return panels.released(panel) || (two_pads && panels.released(panel + 5)); };
  chord = false;
  if (pressed(up_left)) up_pending_[0] = true;
  if (pressed(up_right)) up_pending_[1] = true;
  if (held(up_left) && held(up_right)) {
    if (!chord_held_) chord = true;
    chord_held_ = true;
    // Forgetting both presses keeps the releases that end the chord from changing the rate as
    // well.
    up_pending_ = {false, false};
    return 0;
  }
  // The chord is armed again only when both panels are up, so lifting one foot and putting it back
  // does not count as a second chord.
  if (!held(up_left) && !held(up_right)) chord_held_ = false;
  int direction = 0;
  if (released(up_left) && up_pending_[0]) direction = -1;
  // If both were tapped and let go without being seen held together, the two directions cancel out
  // to 0.
  if (released(up_right) && up_pending_[1]) direction = direction == 0 ? 1 : 0;
  if (released(up_left)) up_pending_[0] = false;
  if (released(up_right)) up_pending_[1] = false;
  return direction;
}

void PracticeConductor::begin_step() {
  bool chord = false;
  // Called in each stage, even where the result goes unused, because it keeps track of presses
  // from one frame to the next.
  const int up = up_panel_released(chord);
  const bool back = engine().input().key_pressed(engine::keys::back);
  switch (stage_) {
    case Stage::choosing: read_choosing(up, chord, back); break;
    case Stage::paused: read_paused(up, chord, back); break;
    case Stage::playing:
      // While notes are due, the up panels are ordinary steps, so the chord and the rate change
      // work only in the lead-in; the Back key pauses at any time. A frame that pauses does not
      // run the rules, so the clock stays where it was.
      if (back || (chord && practice_->in_lead_in())) {
        pause();
      } else {
        if (up != 0 && practice_->in_lead_in()) change_rate(up);
        run_frame();
      }
      break;
  }
}

void PracticeConductor::read_choosing(int up, bool chord, bool back) {
  if (chord || back) {
    // The first Back or chord takes away a start that is set, and the next one leaves practice.
    if (start_mark_) {
      start_mark_.reset();
      engine().play_sound("cue_back");
    } else {
      leave();
    }
    return;
  }
  if (up != 0) change_rate(up);
  const int first_mark = hardest_.empty() ? 1 : -static_cast<int>(hardest_.size());
  const int moved = pressed(down_right) ? 1 : pressed(down_left) ? -1 : 0;
  if (moved != 0) {
    int next = mark_ + moved;
    if (next == 0) next = moved;  // from the last hardest section to measure 1 and back
    // With no hardest sections, a step down from measure 1 gives -1, and the clamp brings it back
    // to 1. The clamp needs at least one measure.
    mark_ = std::clamp(next, first_mark, practice_->measures());
    engine().play_sound("cue_change");
  }
  if (!pressed(centre)) return;
  // A hardest section has both its ends already, so one press of the centre plays it and drops any
  // start set before. For measures the first press sets the start and the second sets the end.
  if (mark_ < 0) {
    start_mark_.reset();
    start(marked_hardest(), rate_);
  } else if (!start_mark_) {
    start_mark_ = mark_;
    engine().play_sound("cue_level_selected");
  } else {
    // The end may lie before the start: a start at 12 and an end at 8 play measures 8 to 12.
    const rules::Section section{std::min(*start_mark_, mark_), std::max(*start_mark_, mark_)};
    start_mark_.reset();
    start(section, rate_);
  }
}

void PracticeConductor::read_paused(int up, bool chord, bool back) {
  if (chord || back) {
    stage_ = Stage::choosing;
    // The strip opens again with its mark on the first measure of the section just practised, even
    // if it was chosen as a hardest section.
    mark_ = practice_->section().first;
    engine().play_sound("cue_back");
    return;
  }
  if (up != 0) change_rate(up);
  const int beats = pressed(down_right) ? 1 : pressed(down_left) ? -1 : 0;
  if (beats != 0) {
    practice_->step_beats(beats);
    // The clock moved without a frame being run, so PlayState has to be brought up to date for the
    // notes to be drawn at the new beat.
    show_judging(screen(), play(), practice_->play().last_frame());
  }
  if (pressed(centre)) play_on();
}

// Both ways of choosing a section end here. The practice is started before the rest, because
// show_judging and play_music_here take their state from it.
void PracticeConductor::start(rules::Section section, int rate) {
  rate_ = std::clamp(rate, rules::slowest_rate, rules::fastest_rate);
  practice_->start(section, rate_);
  engine::log_line("practice: " + section_text(practice_->section()) + " at " + std::to_string(rate_) + " %");
  engine().play_sound("cue_start");
  stage_ = Stage::playing;
  // Forgets the count of an earlier pass, so that the same number counts as new and gets its cue.
  last_count_ = 0;
  show_judging(screen(), play(), practice_->play().last_frame());
  play_music_here();
}

void PracticeConductor::change_rate(int steps) {
  const int rate = std::clamp(rate_ + steps * rules::rate_step, rules::slowest_rate, rules::fastest_rate);
  // At the slowest or fastest rate a further step changes nothing, plays no cue and leaves the
  // music running undisturbed.
  if (rate == rate_) return;
  rate_ = rate;
  engine().play_sound("cue_change");
  // While choosing, the rate is only remembered; start() passes it to the practice later.
  if (stage_ == Stage::choosing) return;
  practice_->set_rate(rate_);
  // The music goes on from the same place at the new rate.
  if (stage_ == Stage::playing) play_music_here();
}

void PracticeConductor::pause() {
  stage_ = Stage::paused;
  game().device.stop_song();
  engine().play_sound("cue_window");
}

void PracticeConductor::play_on() {
  // Play does not go on from the beat that was reached by stepping: the pass starts again from its
  // beginning, so the music is placed only after this call.
  practice_->restart_pass();
  stage_ = Stage::playing;
  last_count_ = 0;
  show_judging(screen(), play(), practice_->play().last_frame());
  engine().play_sound("cue_start");
  play_music_here();
}

void PracticeConductor::leave() {
  game::Game& g = game();
  PlayState& p = play();
  engine::log_line("practice: leaving for the level choice");
  p.song_ended = true;
  g.device.stop_song();
  end_play_objects(screen(), p);
  // The practice flag and the way back to the level choice are set before leave_play, so that the
  // next screen finds them in place.
  p.run.practice = false;
  g.selection.back_to_level_choice = true;
  if (p.layout.portrait) g.device.set_landscape();
  leave_play(g, game::screens::loading);
}

void PracticeConductor::play_music_here() {
  // Where the music stands at the clock's position: the chart's time from its first row,
  // less the time from there to the music's start (the chart's offset). The song offset
  // makes up for the sound's way to the ear, which is real time: at a rate it is that much
  // more of the music.
  game::Game& g = game();
  const PlayState& p = play();
  const double chart_time = rules::chart_seconds(p.rules->lists(), 0, p.rules->clock().position);
  const double speed = practice_->speed();
  // At a chart time of 30 s, an offset of 0.5 s, a song offset of 40 ms and speed 0.5, the music
  // starts at 29500 + 20 = 29520 ms.
  g.device.play_song((chart_time - p.chart.offset) * 1000 + g.settings.song_offset_ms * speed, speed);
}

// One frame of play: the practice moves its clock on, the panel events are gathered, and end_frame
// judges them. The bot plans its events from the clock just moved, so begin_frame has to come
// first; the player's events are converted to chart time instead.
void PracticeConductor::run_frame() {
  PlayState& p = play();
  rules::Practice& practice = *practice_;
  practice.begin_frame(engine().frame_seconds());
  const std::vector<rules::PanelEvent> events =
      bot_ ? bot_->plan(practice.play()) : practice.to_chart_time(game().panels.events());
  const rules::FrameReport& report = practice.end_frame(events);
  show_judging(screen(), p, report);
  if (practice.pass_ended()) {
    // The pass that has just ended is the last in the list.
    const rules::PassResult& pass = practice.passes().back();
    engine::log_line("practice: pass " + std::to_string(practice.passes().size()) + " perfect " +
                     std::to_string(pass.counters.perfect) + " great " + std::to_string(pass.counters.great) +
                     " good " + std::to_string(pass.counters.good) + " bad " + std::to_string(pass.counters.bad) +
                     " miss " + std::to_string(pass.counters.miss));
    last_count_ = 0;
    // The practice has gone on to its next pass, so the music is placed again to match the clock.
    play_music_here();
  }
  count_in();
}

// The last four beats of the lead-in are counted down, with a cue on each.
void PracticeConductor::count_in() {
  const rules::Practice& practice = *practice_;
  const double left = (practice.section_start() - practice.play().clock().position) / chart::positions_per_beat;
  // Rounds up, so 3.2 beats left show 4. The small amount taken off keeps 3.0000001 from showing 4
  // a frame too long. From the section's start on, the count is 0.
  const int count = left > 0 ? static_cast<int>(std::ceil(left - 1e-6)) : 0;
  // The cue sounds only when the number changes, not on each frame of a beat. Counts above 4 are
  // stored in silence, so the step from 5 to 4 gives the first cue.
  if (count >= 1 && count <= 4 && count != last_count_) engine().play_sound("cue_level_change");
  last_count_ = count;
}

void PracticeConductor::draw(engine::Graphics& g) {
  draw_play_background(engine(), game(), g);
  // The track lies dimmed under the strip while the section is chosen.
  if (stage_ == Stage::choosing)
    g.draw_rect({0, 0, 1.0 * play().layout.width, 1.0 * play().layout.height}, engine::black, 0.55);
}

void PracticeConductor::draw_overlay(engine::Graphics& g) {
  if (stage_ == Stage::choosing) {
    draw_strip(g);
    return;
  }
  draw_status(g);
  draw_passes(g);
  if (stage_ == Stage::playing) draw_count_in(g);
}

// Draws the section chooser from top to bottom: heading and rate, a bar chart of the measures, the
// marks, the hardest sections, what the centre panel does, and the help. The help lines are made
// first, because the height of the box depends on how many there are.
void PracticeConductor::draw_strip(engine::Graphics& g) {
  engine::Engine& e = engine();
  const PlayState& p = play();
  const double width = p.layout.width, middle = p.layout.height / 2.0;
  const engine::Font& heading = e.font("font_heading");
  const engine::Font& small = e.font("font_small");
  const std::vector<std::string> help =
      help_lines(g, small, width - 80,
                 {"Down-left / down-right: move the mark", "Up-left / up-right: rate",
                  up_panels_text(e) + (start_mark_ ? "clear the start" : "leave practice")});
  // As tall as the help lines make it.
  const engine::Rect box{24, middle - 160, width - 24,
                         middle + 90 + help_line_height * static_cast<double>(help.size())};
  g.draw_rect(box, engine::black, 0.85);
  g.draw_rect_outline(box, highlight);
  const std::string rate = "Rate " + std::to_string(rate_) + " %";
  // The portrait screen has room for the short title only.
  const bool room = g.text_width(heading, "Practice: choose a section" + rate) + 64 < box.x2 - box.x1;
  g.draw_text(heading, box.x1 + 16, box.y1 + 22, room ? "Practice: choose a section" : "Choose a section",
              engine::HAlign::left, engine::VAlign::middle, highlight);
  g.draw_text(heading, box.x2 - 16, box.y1 + 22, rate, engine::HAlign::right, engine::VAlign::middle);

  // The measures, each a bar as high as its notes per second.
  const int measures = practice_->measures();
  const double left = box.x1 + 16, right = box.x2 - 16, base = box.y1 + 150, tall = 90;
  const double bar = (right - left) / measures;
  // Starting at 1 avoids a division by zero on a chart without notes, and keeps a chart with less
  // than one note per second from filling the full height.
  double densest = 1;
  for (int m = 0; m < measures; ++m) densest = std::max(densest, load_.per_second(static_cast<std::size_t>(m)));
  // What the mark would take: a hardest section, the stretch from the start set to the mark,
  // or the measure under the mark.
  rules::Section shown{mark_, mark_};
  if (mark_ < 0) shown = marked_hardest();
  // A mark on a hardest section shows that section even when a start is set, because the centre
  // panel would play it.
  if (start_mark_ && mark_ > 0) shown = {std::min(*start_mark_, mark_), std::max(*start_mark_, mark_)};
  g.draw_rect({left, base, right, base + 1}, engine::white, 0.4);
  for (int m = 1; m <= measures; ++m) {
    const double x = left + (m - 1) * bar;
    const bool inside = shown.first <= m && m <= shown.last;
    if (inside) g.draw_rect({x, base - tall - 4, x + bar, base}, highlight, 0.18);
    // Measures count from 1 and the load from 0, hence m - 1. If the densest measure has 8 notes
    // per second, one with 4 is 45 high; an empty one keeps a height of 1 so that it can be seen.
    const double h = std::max(1.0, load_.per_second(static_cast<std::size_t>(m - 1)) / densest * tall);
    // Wide bars leave a gap of 1 between them; on a long chart a bar is still at least 1 wide.
    g.draw_rect({x, base - h, x + std::max(1.0, bar - 1), base}, inside ? highlight : quiet, 0.95);
  }
  // Every fourth measure is numbered (more sparsely on a long chart).
  const int every = std::max(4, static_cast<int>(std::ceil(measures * 40.0 / (right - left) / 4)) * 4);
  for (int m = 1; m <= measures; m += every)
    g.draw_text(small, left + (m - 0.5) * bar, base + 12, std::to_string(m), engine::HAlign::center,
                engine::VAlign::middle, engine::white, 0.7);
  if (start_mark_) {
    // Taking off 0.5 puts the line in the middle of the measure's bar, as with the numbers below.
    const double x = left + (*start_mark_ - 0.5) * bar;
    g.draw_rect({x - 1.5, base - tall - 10, x + 1.5, base + 4}, chosen_colour);
  }
  if (mark_ > 0) {
    const double x = left + (mark_ - 0.5) * bar;
    g.draw_rect({x - 1, base - tall - 10, x + 1, base + 4}, engine::white);
    g.draw_text(small, x, base - tall - 20, std::to_string(mark_), engine::HAlign::center, engine::VAlign::middle);
  }

  // The hardest sections, which the mark passes through before measure 1.
  double x = left;
  const double y = base + 42;
  g.draw_text(small, x, y, "Hardest:", engine::HAlign::left, engine::VAlign::middle, engine::white, 0.8);
  x += g.text_width(small, "Hardest:") + 12;
  for (std::size_t i = 0; i < hardest_.size(); ++i) {
    const std::string text = section_text(hardest_[i]);
    const double w = g.text_width(small, text) + 20;
    const engine::Rect cell{x, y - 13, x + w, y + 13};
    // Compares addresses, so exactly one cell lights up even if two sections were alike. The test
    // of mark_ comes first because marked_hardest needs a negative mark.
    const bool marked = mark_ < 0 && &marked_hardest() == &hardest_[i];
    g.draw_rect(cell, marked ? highlight : engine::white, marked ? 0.9 : 0.12);
    g.draw_text(small, x + w / 2, y, text, engine::HAlign::center, engine::VAlign::middle,
                marked ? engine::black : engine::white);
    x += w + 10;
  }
  if (hardest_.empty())
    g.draw_text(small, x, y, "none (the chart has no notes)", engine::HAlign::left, engine::VAlign::middle);

  const std::string what = start_mark_ ? "Start: measure " + std::to_string(*start_mark_) + ". Centre sets the end."
                           : mark_ < 0 ? "Centre plays " + section_text(shown, false) + "."
                                       : "Centre sets the start at measure " + std::to_string(mark_) + ".";
  g.draw_text(e.font("font_text"), left, y + 36, what, engine::HAlign::left, engine::VAlign::middle, chosen_colour);
  double line_y = y + 68;
  for (const std::string& line : help) {
    g.draw_text(small, left, line_y, line, engine::HAlign::left, engine::VAlign::middle, engine::white, 0.85);
    line_y += help_line_height;
  }
}

void PracticeConductor::draw_status(engine::Graphics& g) {
  engine::Engine& e = engine();
  const PlayState& p = play();
  const rules::Practice& practice = *practice_;
  // Top right; on the portrait screen in the narrow margin beside the lanes, below the
  // receptors, with the measures alone.
  const double right = p.layout.width - (p.layout.portrait ? 8.0 : 12.0), status_y = p.layout.portrait ? 150 : 52;
  const rules::Section& s = practice.section();
  const std::string section = p.layout.portrait ? std::to_string(s.first) + "-" + std::to_string(s.last)
                                                : section_text(s);
  g.draw_text_outline(e.font("font_text_bold"), right, status_y, 2, section, engine::white, engine::black,
                      engine::HAlign::right, engine::VAlign::middle);
  g.draw_text_outline(e.font("font_heading"), right, status_y + 28, 2, std::to_string(practice.rate()) + " %", highlight,
                      engine::black, engine::HAlign::right, engine::VAlign::middle);
  // passes() holds the finished passes, so the one being played is one more than their number.
  g.draw_text_outline(e.font("font_small"), right, status_y + 52, 2, "Pass " + std::to_string(practice.passes().size() + 1),
                      engine::white, engine::black, engine::HAlign::right, engine::VAlign::middle);
  if (stage_ != Stage::paused) return;
  const double position = practice.play().clock().position;
  const double beat = position / chart::positions_per_beat;
  // Counts four beats to a measure: beat 9 is 2.25 measures in and so lies in measure 3. The small
  // amount added lets 7.9999999999 count as beat 8. Before the first row the result is below 1,
  // and the heading says "lead-in".
  const int measure = static_cast<int>(std::floor(beat / 4 + 1e-9)) + 1;
  const int in_measure = static_cast<int>(std::floor(beat + 1e-9)) % 4 + 1;
  const engine::Font& small = e.font("font_small");
  const std::vector<std::string> help =
      help_lines(g, small, p.layout.width - 24.0,
                 {"Down-left / down-right: a beat back / on", "Up-left / up-right: rate", "Centre: play the pass again",
                  up_panels_text(e) + "the section strip"});
  // Over the bottom of the track, above the badge: the heading, then the help.
  const double bottom = p.layout.height - 40.0, top = bottom - 40 - help_line_height * static_cast<double>(help.size());
  g.draw_rect({0, top, 1.0 * p.layout.width, bottom}, engine::black, 0.75);
  g.draw_text(e.font("font_heading"), p.layout.width / 2.0, top + 20,
              "PAUSED   " + (measure < 1 ? std::string("lead-in") : "measure " + std::to_string(measure)) + ", beat " +
                  std::to_string(in_measure) + "   (" +
                  chart::write_number(std::round(practice.play().clock().bpm * 100) / 100) + " BPM)",
              engine::HAlign::center, engine::VAlign::middle, highlight);
  double line_y = top + 46;
  for (const std::string& line : help) {
    g.draw_text(small, p.layout.width / 2.0, line_y, line, engine::HAlign::center, engine::VAlign::middle);
    line_y += help_line_height;
  }
}

// Lists the newest passes, two lines to each, under a row of column titles. Nothing is drawn until
// a pass has ended.
void PracticeConductor::draw_passes(engine::Graphics& g) {
  const std::vector<rules::PassResult>& passes = practice_->passes();
  if (passes.empty()) return;
  const PlayState& p = play();
  // Beside the lanes of single play in landscape the list stays; over those of double play
  // and of portrait play it shows only while no note is due (lead-ins and the pause).
  const bool beside_lanes = p.layout.panels == chart::panels_single && !p.layout.portrait;
  if (!beside_lanes && stage_ == Stage::playing && !practice_->in_lead_in()) return;
  engine::Engine& e = engine();
  const engine::Font& small = e.font("font_small");
  // With 9 passes and 6 shown, first is 3, so passes 4 to 9 are listed under their own numbers.
  const std::size_t first = passes.size() > shown_passes ? passes.size() - shown_passes : 0;
  // Each pass: its rate and counts in right-aligned columns, its timing on a line under them.
  const double x = 12, top = beside_lanes ? 52 : 150, line = 18;
  // One title line and two lines per pass: six passes take 13 lines of 18, and the panel ends 240
  // below top.
  const double bottom = top + line * static_cast<double>(2 * (passes.size() - first) + 1) + 6;
  g.draw_rect({x - 6, top - 14, x + 296, bottom}, engine::black, 0.6);
  struct Column {
    const char* label;
    double right;
  };
  // The right edge of each column, counted from x. The cells below are matched to the columns by
  // index, so both lists must keep the same order and length.
  const std::array<Column, 7> columns{{{"Pass", 30}, {"Rate", 72}, {"Perfect", 130}, {"Great", 174}, {"Good", 214},
                                       {"Bad", 246}, {"Miss", 284}}};
  for (const Column& c : columns)
    g.draw_text(small, x + c.right, top, c.label, engine::HAlign::right, engine::VAlign::middle, highlight);
  for (std::size_t i = first; i < passes.size(); ++i) {
    const rules::PassResult& r = passes[i];
    const rules::Counters& c = r.counters;
    const double y = top + line * static_cast<double>(2 * (i - first) + 1);
    const std::array<std::string, 7> cells{std::to_string(i + 1),    std::to_string(r.rate) + " %",
                                           std::to_string(c.perfect), std::to_string(c.great),
                                           std::to_string(c.good),    std::to_string(c.bad),
                                           std::to_string(c.miss)};
    for (std::size_t k = 0; k < cells.size(); ++k)
      g.draw_text(small, x + columns[k].right, y, cells[k], engine::HAlign::right, engine::VAlign::middle,
                  k == 1 ? quiet : engine::white);
    // Without a judged press there is no timing to average, so the line says that instead of
    // showing a mean of nothing.
    const std::string timing =
        r.presses > 0 ? "timing " + timing_text(r.timing) + " ms" : "no steps judged";
    g.draw_text(small, x + 40, y + line, timing, engine::HAlign::left, engine::VAlign::middle, quiet);
  }
}

void PracticeConductor::draw_count_in(engine::Graphics& g) {
  const rules::Practice& practice = *practice_;
  if (!practice.in_lead_in()) return;
  engine::Engine& e = engine();
  const PlayState& p = play();
  const double cx = p.layout.width / 2.0, cy = p.layout.height / 2.0;
  // Shows the number that count_in stored during this frame's begin_step, so the picture and the
  // cue agree. Any other value in the lead-in, such as 0 right after a start or a count above 4,
  // shows "Get ready" with the section.
  if (last_count_ >= 1 && last_count_ <= 4) {
    g.draw_text_outline(e.font("font_large_bold"), cx, cy, 3, std::to_string(last_count_), highlight, engine::black,
                        engine::HAlign::center, engine::VAlign::middle, 2.5);
  } else {
    g.draw_text_outline(e.font("font_heading"), cx, cy, 2, "Get ready: " + section_text(practice.section()),
                        engine::white, engine::black, engine::HAlign::center, engine::VAlign::middle);
  }
}

}  // namespace play

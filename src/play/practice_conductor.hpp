#pragma once
// The practice conductor `PracticeConductor`: the play screen's clock in practice, in place
// of the conductor. It shows the section strip (the chart's measures with their density and
// its hardest sections) until the player has chosen a section, then loops the section
// (rules/practice.hpp) with the music time-stretched to the rate, lists the passes, and
// pauses to step through the chart a beat at a time. Every action is on the panels, so a
// pad player needs no keyboard:
//   choosing  down-left/down-right move the mark, centre sets the start and then the end
//             (on a hardest section: takes it), up-left/up-right the rate, both up panels
//             (or Escape) take back the start, or leave practice
//   lead-in   up-left/up-right the rate, both up panels pause (Escape pauses at any time)
//   paused    down-left/down-right a beat back/forward, up-left/up-right the rate, centre
//             plays the pass again from its lead-in, both up panels (or Escape) go back to
//             the section strip
// The up panels act on release, so that both together do not also change the rate.
#include <array>
#include <optional>
#include <vector>

#include "play/track_entry.hpp"
#include "rules/autoplay.hpp"
#include "rules/practice.hpp"

namespace play {

class PracticeConductor : public PlayObject {
 public:
  enum class Stage { choosing, playing, paused };

  void create() override;
  void begin_step() override;
  void draw(engine::Graphics& g) override;
  void draw_overlay(engine::Graphics& g) override;

  Stage stage() const { return stage_; }
  const rules::Practice& practice() const { return *practice_; }
  // The mark, in the order the panels move it: the hardest sections first, from the
  // densest (-hardest().size()) to -1, then the measures from 1.
  int mark() const { return mark_; }
  const std::vector<rules::Section>& hardest() const { return hardest_; }
  int rate() const { return rate_; }
  // Loops `section` at `rate` percent from its lead-in: what the strip's centre panel does
  // (and tools and tests).
  void start(rules::Section section, int rate);

 private:
  // The hardest section under the mark (when it is negative).
  const rules::Section& marked_hardest() const;
  // The panel's action this frame, from either pad.
  bool pressed(int panel) const;
  // An up panel let go without the other one held with it: -1 up-left, +1 up-right, 0 none;
  // both up panels held together: `chord` (once, until both are let go).
  int up_panel_released(bool& chord);

  void read_choosing(int up, bool chord, bool back);
  void read_paused(int up, bool chord, bool back);
  void change_rate(int steps);
  void pause();
  void play_on();
  void leave();
  // Plays the music from where the chart's clock stands, at the rate.
  void play_music_here();
  void run_frame();
  void count_in();

  void draw_strip(engine::Graphics& g);
  void draw_passes(engine::Graphics& g);
  void draw_status(engine::Graphics& g);
  void draw_count_in(engine::Graphics& g);

  std::optional<rules::Practice> practice_;
  std::optional<rules::Autoplay> bot_;  // plays instead of the player with --autoplay
  Stage stage_ = Stage::choosing;
  rules::MeasureLoad load_;
  std::vector<rules::Section> hardest_;
  int mark_ = 1;
  std::optional<int> start_mark_;  // the start set on the strip, until the end is set
  int rate_ = 100;
  std::array<bool, 2> up_pending_{};  // up-left, up-right: pressed, not yet acted on
  bool chord_held_ = false;
  int last_count_ = 0;  // the count-in's beat last cued
};

}  // namespace play

/*
 * Turns a loaded chart into a play screen that is ready to open. ScrollAligner runs the
 * alignment's scans in create, then go_on loads pictures within each frame's time, fills the play
 * screen and switches to it. stage_ remembers how far this has come between frames. The data moves
 * through the game's play state: the scans work on chart.alignment, and its finished stream passes
 * to chart.stream before the play objects are created. A chart that fails on the way is handed to
 * refuse_chart with the reason.
 */
#include "play/scroll_alignment_screen.hpp"

#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "game/game.hpp"
#include "library/noteskins.hpp"
#include "play/chart_loading_screen.hpp"
#include "play/conductor.hpp"
#include "play/feedback.hpp"
#include "play/gameplay_setup.hpp"
#include "play/life_bar.hpp"
#include "play/play_screen_order.hpp"
#include "play/practice_conductor.hpp"
#include "play/touch_pads.hpp"

namespace play {

void fill_play_screen(game::Game& g, engine::Screen& screen) {
  // The setup runs before the objects below are created on the same screen.
  set_up_play(g, screen);
  with_priority(screen.create<ReceptorFlash>(), PlayPriority::feedback);
  with_priority(screen.create<JudgementText>(), PlayPriority::feedback);
  with_priority(screen.create<LifeBar>(), PlayPriority::feedback);
  // Practice has a conductor of its own: the section strip, the loop, the rate, stepping.
  if (g.play.run.practice) {
    with_priority(screen.create<PracticeConductor>(), PlayPriority::conductor);
  } else {
    with_priority(screen.create<Conductor>(), PlayPriority::conductor);
  }
  with_priority(screen.create<TouchPads>(), PlayPriority::touch_pads);
  if (g.play.run.replay || g.play.run.practice) screen.create<PlayModeBadge>();
}

bool preload_play_pictures(engine::Engine& engine, std::size_t& next, std::chrono::steady_clock::time_point until) {
  // The noteskin's first: the play setup takes them.
  static const std::vector<std::string> pictures = [] {
    // The list is built once and keeps its order, since `next` is a position in it that callers
    // hold from frame to frame.
    std::vector<std::string> roles(library::builtin_noteskin_roles.begin(), library::builtin_noteskin_roles.end());
    for (const char* role : {"play_mine", "play_receptor_flash", "judge_words", "judge_combo_label", "lifebar_back",
                             "lifebar_fill", "lifebar_frame", "pad_corner_blue", "pad_corner_red", "pad_center",
                             "pad_corner_blue_small", "pad_corner_red_small", "pad_center_small", "banner_default"})
      roles.emplace_back(role);
    return roles;
  }();
  static const std::vector<std::string> fonts = {"combo", "miss_combo"};
  return engine.preload(pictures, fonts, next, until);
}

engine::Checked<> align_scrolls(game::Game& g) {
  PlayState& p = g.play;
  // Every scan runs within this one start of the screen: a refinement would only restart
  // it to scan again.
  chart::ScanResult scan = chart::scan_scroll_alignment(p.chart.alignment);
  // A refined result means the alignment changed and has to be scanned again; the loop ends when a
  // scan finishes or refuses the chart.
  while (scan == chart::ScanResult::refined) {
    p.chart.scrolls_aligned = false;
    scan = chart::scan_scroll_alignment(p.chart.alignment);
  }
  // Set for a refused chart as well: it says that scanning is over, so callers go by the returned
  // result.
  p.chart.scrolls_aligned = true;
  if (scan == chart::ScanResult::refused)
    return engine::refuse("This chart cannot be played: " + p.chart.alignment.refusal);
  return {};
}

engine::Checked<> set_up_play_screen(game::Game& g) {
  PlayState& p = g.play;
  // The pointer is cleared at the end, so a second call without a newly made screen is refused
  // here.
  if (p.chart.play_screen == nullptr) return engine::refuse("The play screen was not made");
  // The stream has to be moved out before the next line resets the alignment that holds it.
  p.chart.stream = std::move(p.chart.alignment.stream);
  p.chart.alignment = chart::ScrollAlignment{};
  fill_play_screen(g, *p.chart.play_screen);
  p.chart.play_screen = nullptr;
  return {};
}

// Does both halves in one go, without loading pictures or spreading the work over frames as
// ScrollAligner does.
engine::Checked<> prepare_play_screen(game::Game& g) {
  if (engine::Checked<> aligned = align_scrolls(g); !aligned) return aligned;
  return set_up_play_screen(g);
}

void ScrollAligner::create() {
  // Taken before the scans, so that their time counts against this frame and less is left for the
  // pictures.
  const auto until = engine::frame_work_until();
  if (const engine::Checked<> aligned = align_scrolls(game()); !aligned) {
    // stage_ is still done here, so step does nothing more for a refused chart.
    refuse_chart(game(), aligned.reason());
    return;
  }
  stage_ = Stage::preloading;
  go_on(until);
}

// What the first frame had no time left for, a frame's work at a time.
void ScrollAligner::step() {
  if (stage_ != Stage::done) go_on(engine::frame_work_until());
}

void ScrollAligner::go_on(std::chrono::steady_clock::time_point until) {
  if (stage_ == Stage::preloading) {
    if (!preload_play_pictures(engine(), preloaded_, until)) return;
    stage_ = Stage::setting_up;
    // With the frame's time used up, the setup waits for the next step, which finds setting_up and
    // skips the loading.
    if (std::chrono::steady_clock::now() >= until) return;
  }
  // Set before the setup runs, so that a failed one is not tried again in the next step.
  stage_ = Stage::done;
  if (const engine::Checked<> set_up = set_up_play_screen(game()); !set_up) {
    refuse_chart(game(), set_up.reason());
    return;
  }
  engine().goto_screen(game::screens::play);
}

}  // namespace play

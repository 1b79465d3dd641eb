#include "play/scroll_alignment_screen.hpp"

#include <iterator>

#include "engine/engine.hpp"
#include "game/game.hpp"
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

namespace {
// The pictures and fonts of the play screen are loaded here, with the chart, so that the
// first frames of play do not wait for them.
constexpr const char* play_pictures[] = {"play_mine",         "play_receptor_flash",   "judge_words",
                                         "judge_combo_label", "lifebar_back",          "lifebar_fill",
                                         "lifebar_frame",     "pad_corner_blue",       "pad_corner_red",
                                         "pad_center",        "pad_corner_blue_small", "pad_corner_red_small",
                                         "pad_center_small",  "banner_default"};
constexpr const char* play_fonts[] = {"combo", "miss_combo"};
constexpr std::size_t play_preloads = std::size(play_pictures) + std::size(play_fonts);

// Until when one frame of this screen loads pictures. In the browser a frame's work stops
// after 8 ms, so the page keeps its 60 Hz. The desktop loads them all in the first frame,
// so that the frames of a run never depend on how fast the machine is.
std::chrono::steady_clock::time_point frame_end() {
#ifdef __EMSCRIPTEN__
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
#else
  return std::chrono::steady_clock::time_point::max();
#endif
}
}  // namespace

bool preload_play_pictures(engine::Engine& engine, std::size_t& next, std::chrono::steady_clock::time_point until) {
  for (; next < play_preloads; ++next) {
    if (std::chrono::steady_clock::now() >= until) return false;
    if (next < std::size(play_pictures)) {
      engine.sprite(play_pictures[next]);
    } else {
      engine.font(play_fonts[next - std::size(play_pictures)]);
    }
  }
  return true;
}

engine::Checked<> prepare_play_screen(game::Game& g) {
  PlayState& p = g.play;
  // Every scan runs within this one start of the screen: a refinement would only restart
  // it to scan again.
  chart::ScanResult scan = chart::scan_scroll_alignment(p.chart.alignment);
  while (scan == chart::ScanResult::refined) {
    p.chart.scrolls_aligned = false;
    scan = chart::scan_scroll_alignment(p.chart.alignment);
  }
  p.chart.scrolls_aligned = true;
  if (scan == chart::ScanResult::refused)
    return engine::refuse("This chart cannot be played: " + p.chart.alignment.refusal);
  if (p.chart.play_screen == nullptr) return engine::refuse("The play screen was not made");
  p.chart.stream = std::move(p.chart.alignment.stream);
  p.chart.alignment = chart::ScrollAlignment{};
  fill_play_screen(g, *p.chart.play_screen);
  p.chart.play_screen = nullptr;
  return {};
}

void ScrollAligner::create() {
  const auto until = frame_end();
  game::Game& g = game();
  if (const engine::Checked<> prepared = prepare_play_screen(g); !prepared) {
    refuse_chart(g, prepared.reason());
    return;
  }
  prepared_ = true;
  preload(until);
}

// What the first frame had no time left for, a frame's work at a time.
void ScrollAligner::step() {
  if (prepared_) preload(frame_end());
}

void ScrollAligner::preload(std::chrono::steady_clock::time_point until) {
  if (!preload_play_pictures(engine(), preloaded_, until)) return;
  prepared_ = false;
  engine().goto_screen(game::screens::play);
}

}  // namespace play

#include "app/web_frames.hpp"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <utility>

extern "C" {
void page_started();
void page_game_ended(int status);
}

namespace app {
namespace {

constexpr double frame_ms = 1000.0 / 60.0;
// A display's frames come a little early or late: one due within this much counts.
constexpr double early_ms = 2.0;

struct BrowserFrames {
  std::function<bool()> frame;
  std::function<int()> finish;
  double last_call_ms = 0;
  double owed_ms = frame_ms;  // time passed that the game's frames have not yet covered
};

BrowserFrames* running = nullptr;

void on_display_frame() {
  const double now = emscripten_get_now();
  running->owed_ms += now - running->last_call_ms;
  running->last_call_ms = now;
  if (running->owed_ms < frame_ms - early_ms) return;
  // A tab in the background gets no frames: after it comes back the game goes on from
  // now rather than running the frames it missed.
  running->owed_ms = std::min(running->owed_ms - frame_ms, frame_ms);
  if (running->frame()) return;
  emscripten_cancel_main_loop();
  const int status = running->finish();
  page_game_ended(status);
}

}  // namespace

void run_in_browser(std::function<bool()> frame, std::function<int()> finish) {
  page_started();
  running = new BrowserFrames{std::move(frame), std::move(finish), emscripten_get_now()};
  // 0: the browser's own frame rate; the page keeps main's stack (the game's objects) alive.
  emscripten_set_main_loop(on_display_frame, 0, 1);
}

}  // namespace app

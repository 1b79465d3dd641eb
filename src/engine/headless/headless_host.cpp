/*
 * Runs the engine with no window: SDL draws in software into a surface in memory, and input comes
 * from the caller instead of devices. Each input method only queues a closure; pump replays the
 * queue into the Input it is given, in the order of the calls. next_frame moves the clock by the
 * set frame length, so now_micros changes only there, whatever the wall clock does.
 */
#include "engine/headless/headless_host.hpp"

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "engine/input.hpp"

namespace engine {

HeadlessHost::HeadlessHost() {
  // No display: the software renderer draws into a surface large enough for both
  // orientations; the design surface sits in its top-left corner.
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  if (SDL_Init(SDL_INIT_EVENTS) != 0) throw std::runtime_error(std::string("SDL: ") + SDL_GetError());
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, 960, 960, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface_) throw std::runtime_error(std::string("SDL surface: ") + SDL_GetError());
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) throw std::runtime_error(std::string("SDL software renderer: ") + SDL_GetError());
  // Needs renderer_, so it comes after the renderer is made.
  set_surface(960, 540);
}

HeadlessHost::~HeadlessHost() {
  // The renderer draws into surface_, so it goes first.
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

void* HeadlessHost::renderer() { return renderer_; }

void HeadlessHost::set_surface(int width, int height) {
  SDL_Rect viewport{0, 0, width, height};
  SDL_RenderSetViewport(renderer_, &viewport);
}

void HeadlessHost::key_down(Key key, int64_t offset) {
  // Captures by value, since the closure runs in a later pump, after these arguments are gone.
  events_.push_back([=](Input& in) { in.host_key(key, true, offset); });
}
void HeadlessHost::key_up(Key key, int64_t offset) {
  events_.push_back([=](Input& in) { in.host_key(key, false, offset); });
}
void HeadlessHost::tap_key(Key key) {
  key_down(key);
  key_up(key);
}
void HeadlessHost::touch_down(long id, double x, double y, int64_t offset) {
  events_.push_back([=](Input& in) { in.host_touch_down(id, x, y, offset); });
}
void HeadlessHost::touch_move(long id, double x, double y, int64_t offset) {
  events_.push_back([=](Input& in) { in.host_touch_move(id, x, y, offset); });
}
void HeadlessHost::touch_up(long id, double x, double y, int64_t offset) {
  events_.push_back([=](Input& in) { in.host_touch_up(id, x, y, offset); });
}
void HeadlessHost::type_text(const std::string& text) {
  events_.push_back([text](Input& in) { in.host_text(text); });
}
void HeadlessHost::replace_text(const std::string& text) {
  events_.push_back([text](Input& in) { in.host_text_replaced(text); });
}
void HeadlessHost::button(int number, bool down, int64_t offset, int device) {
  events_.push_back([=](Input& in) { in.host_button(device, number, down, offset); });
}
void HeadlessHost::plug_controller(int device, const std::string& name) {
  events_.push_back([=](Input& in) { in.host_controller_added(device, name); });
}
void HeadlessHost::unplug_controller(int device, int64_t offset) {
  events_.push_back([=](Input& in) { in.host_controller_removed(device, offset); });
}

bool HeadlessHost::pump(Input& input) {
  // SDL turns SIGINT and SIGTERM into a quit event: the run then ends as a closed window
  // does, through the normal end of the program.
  SDL_PumpEvents();
  // Only peeks, so this must come before the flush below, which would discard the quit event.
  // closed_ is never reset here, so each later pump returns false too.
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) closed_ = true;
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  while (!events_.empty()) {
    events_.front()(input);
    events_.pop_front();
  }
  // Input queued before the close has still been delivered by now.
  return !closed_;
}

double HeadlessHost::next_frame() {
  // The sum keeps its fraction and only the copy is cut to whole microseconds. At 1/60 s, three
  // frames come to about 50000, where adding 16666 each time would give 49998 and drift further.
  micros_exact_ += frame_seconds_ * 1e6;
  micros_ = uint64_t(micros_exact_);
  if (real_time_) wall_clock_.wait_next_frame();
  return frame_seconds_;
}

}  // namespace engine

/*
 * Drives the game: run() repeats run_frame(), which takes in the host's events, lets an open
 * dialog use them first, delivers finished replies, runs the screen's steps and draws. A request
 * for another screen is only noted in pending_screen_, and change_screen() acts on it at the end
 * of the frame, so no screen is torn down while its objects' callbacks run; only start() changes
 * at once. The change carries persistent objects over and sets the frame after which pictures no
 * longer drawn are released.
 */
#include "engine/engine.hpp"

#ifndef __EMSCRIPTEN__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "engine/core/ini.hpp"
#include "engine/core/log.hpp"

namespace engine {

Engine::Engine(Host& host, std::string assets_root) : host_(host), assets_(std::move(assets_root)) {
  replies_on_next_frame_ = host_.headless();
  graphics_ = std::make_unique<Graphics>(host_.renderer());
  audio_ = std::make_unique<Audio>(host_.headless());
  http_ = std::make_unique<HttpClient>();
  unpacker_ = std::make_unique<Unpacker>();
}

// The objects go first, while the services they may use in on_destroy still exist. The services
// then end in the reverse of the order they were made in.
Engine::~Engine() {
  shutdown();
  unpacker_.reset();
  http_.reset();
  audio_.reset();
}

// Also ends screens that were made but never shown. A second call finds nothing left to do, so the
// game may call it before the destructor does.
void Engine::shutdown() {
  if (screen_) screen_->destroy_all();
  screen_.reset();
  for (auto& [name, screen] : made_screens_) screen->destroy_all();
  made_screens_.clear();
}

void Engine::register_screen(const std::string& name, int width, int height, ScreenBuilder builder) {
  builders_[name] = Builder{width, height, std::move(builder)};
}

// Making a second screen of the same name before the first is shown frees the first, and
// references to it with it. Showing a screen moves only its pointer, so the returned reference
// stays good until that screen ends.
Screen& Engine::make_screen(const std::string& name, int width, int height) {
  auto& slot = made_screens_[name];
  slot = std::make_unique<Screen>(*this, name, width, height);
  return *slot;
}

// The last request of a frame wins.
void Engine::goto_screen(const std::string& name) { pending_screen_ = name; }

void Engine::restart_screen() {
  if (screen_) pending_screen_ = screen_->name();
}

std::vector<std::string> Engine::screen_names() const {
  std::vector<std::string> names;
  for (const auto& [name, builder] : builders_) names.push_back(name);
  return names;
}

std::unique_ptr<Screen> Engine::build_screen(const std::string& name) {
  // A made screen goes before a registered one of the same name and leaves the map here, so it can
  // be shown once. A registered screen comes back empty; change_screen() runs its builder.
  auto made = made_screens_.find(name);
  if (made != made_screens_.end()) {
    std::unique_ptr<Screen> screen = std::move(made->second);
    made_screens_.erase(made);
    return screen;
  }
  auto it = builders_.find(name);
  if (it == builders_.end()) {
    // A name nobody registered is a fault of the game: tests and headless runs stop on it;
    // a player's window stays on the screen it shows.
    log_line("engine: no screen named " + name);
    if (host_.headless()) throw std::logic_error("engine: no screen named " + name);
    return nullptr;
  }
  auto screen = std::make_unique<Screen>(*this, name, it->second.width, it->second.height);
  return screen;
}

void Engine::start(const std::string& name) {
  pending_screen_ = name;
  change_screen();
}

// Needs pending_screen_ to be set. It is cleared before anything is built, so a goto_screen() made
// while the new screen is built or opened is kept for the end of the next frame.
void Engine::change_screen() {
  std::string name = *pending_screen_;
  pending_screen_.reset();
  std::unique_ptr<Screen> next = build_screen(name);
  if (!next) return;
  std::vector<std::unique_ptr<Object>> kept;
  if (screen_) {
    // The persistent objects must be taken out before destroy_all(), and the report made while
    // screen_ still names the screen that ended.
    kept = screen_->take_persistent();
    screen_->destroy_all();
    report_drawing();
  }
  // What the screen that ended played is given back; its pictures and texts once the next
  // screen has drawn its first frame, so that those both draw stay loaded.
  audio_->release_stopped_players();
  // With the graphics at frame 500, the release waits until frame 501 has been drawn.
  release_from_frame_ = graphics_->frame() + 1;
  screen_ = std::move(next);
  log_line("screen: " + name);
  host_.set_surface(screen_->width(), screen_->height());
  graphics_->set_surface_size(screen_->width(), screen_->height());
  auto builder = builders_.find(name);
  // A made screen that already holds objects is shown as it was filled. The kept objects are
  // adopted only afterwards, or they would count here and the builder would be skipped.
  if (builder != builders_.end() && screen_->object_count() == 0) builder->second.build(*screen_);
  for (auto& object : kept) screen_->adopt(std::move(object));
  screen_->open();
}

bool Engine::preload(const std::vector<std::string>& pictures, const std::vector<std::string>& fonts,
                     std::size_t& next, std::chrono::steady_clock::time_point until) {
  // Pictures and fonts are numbered as one list: with 10 pictures, `next` at 12 means fonts[2].
  // The time is checked only between loads, so one slow load can overrun it.
  for (; next < pictures.size() + fonts.size(); ++next) {
    if (std::chrono::steady_clock::now() >= until) return false;
    if (next < pictures.size()) {
      sprite(pictures[next]);
    } else {
      font(fonts[next - pictures.size()]);
    }
  }
  return true;
}

std::chrono::steady_clock::time_point frame_work_until() {
#ifdef __EMSCRIPTEN__
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
#else
  return std::chrono::steady_clock::time_point::max();
#endif
}

void Engine::run_frame() {
  // The first frame has no earlier one to be measured from, so the host names its length.
  frame_seconds_ = frame_number_ == 0 ? host_.first_frame_seconds() : host_.next_frame();
  ++frame_number_;
  const auto work_start = std::chrono::steady_clock::now();
  graphics_->begin_frame();

  input_.begin_frame();
  // A closed window does not cut the frame short; run() looks at quit_ between frames.
  if (!host_.pump(input_)) quit_ = true;
  // The counter has already moved on, so the script sees the first frame as 0. Its input must come
  // before end_of_events(), like the player's.
  if (script_) script_->feed(frame_number_ - 1, input_, dialogs_);
  input_.end_of_events(int64_t(frame_seconds_ * 1e6));
  if (dialogs_.open()) {
    dialogs_.handle_input(input_, *graphics_);
    // Suspended even if the dialog has just closed, so the Enter that answered it does not reach
    // the game as well.
    input_.suspend();
  }
  if (input_reader_) input_reader_();
  audio_->update(frame_seconds_);

  if (background_work_) {
    // A copy: the work may end itself.
    const std::function<void()> work = background_work_;
    work();
  }
  if (screen_) {
    // Blocks until the requests are done, so that poll() finds their replies in this frame.
    // Unpacking jobs are not waited for.
    if (replies_on_next_frame_) http_->wait_until_idle();
    for (const HttpEvent& event : http_->poll()) screen_->deliver_http(event);
    for (const DialogEvent& event : dialogs_.take_async_answers()) screen_->deliver_dialog(event);
    for (const UnpackEvent& event : unpacker_->poll()) screen_->deliver_unpack(event);
    screen_->run_begin_step();
    screen_->run_timers();
    screen_->run_step();
    screen_->run_end_step();
  }
  if (drawing_) draw_frame();
  if (drawing_ && release_from_frame_ != 0 && graphics_->frame() >= release_from_frame_) {
    assets_.release_unused(*graphics_, release_from_frame_);
    release_from_frame_ = 0;
#ifndef __EMSCRIPTEN__
    // The freed pictures and sounds lie in the middle of the heap: hand their pages back
    // (a page's memory only ever grows).
    malloc_trim(0);
#endif
  }
  if (screen_) screen_->remove_destroyed();
  // Comes after the frame's drawing and clean-up, and before follow_text_entry(), so that a text
  // dialog opened by the new screen reaches the host in this same frame.
  if (pending_screen_) change_screen();
  follow_text_entry();
  frame_work_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - work_start).count();
}

void Engine::draw_frame() {
  // Every draw callback runs; only the rasterising is left out when nobody sees the frame.
  graphics_->set_rasterize(!host_.headless() || draw_every_frame_ || !capture_path_.empty());
  graphics_->set_blend(Blend::normal);
  graphics_->clear(black);
  if (screen_) screen_->run_draw(*graphics_);
  // The screen's callbacks may leave another blend mode set. Toasts come next and the dialog last,
  // on top of everything.
  graphics_->set_blend(Blend::normal);
  draw_toasts();
  dialogs_.draw(*graphics_, assets_);
  graphics_->finish_frame();
  if (graphics_->rasterize()) {
    const DrawCounts& counts = graphics_->counts();
    drawing_sums_.frames += 1;
    drawing_sums_.counts.draw_calls += counts.draw_calls;
    drawing_sums_.counts.pixels_filled += counts.pixels_filled;
    drawing_sums_.counts.texture_uploads += counts.texture_uploads;
  }
  if (!capture_path_.empty()) {
    graphics_->save_png(capture_path_);
    capture_path_.clear();
  }
  host_.present();
}

void Engine::report_drawing() {
  // A screen shown for a second or more of drawn frames (a window, or a run that draws every
  // frame) says what its frames drew.
  const DrawCounts sums = drawing_sums_.counts;
  const int64_t frames = drawing_sums_.frames;
  // Reset before the early return, so a screen shown too briefly to report adds nothing to the
  // next one's sums.
  drawing_sums_ = {};
  if (frames < 60) return;
  const double surface = double(graphics_->width()) * double(graphics_->height());
  char line[240];
  std::snprintf(line, sizeof line,
                "drawing: %s, %lld frames: %.1f draw calls and %.2f screens of pixels a frame, %lld texture uploads, "
                "%.1f MB of large pictures held",
                screen_->name().c_str(), static_cast<long long>(frames), double(sums.draw_calls) / double(frames),
                double(sums.pixels_filled) / double(frames) / surface, static_cast<long long>(sums.texture_uploads),
                double(graphics_->held_picture_bytes()) / (1024.0 * 1024.0));
  log_line(line);
}

// Leaves out the toasts, whose drawing would also use up their time, and does not present the
// picture. Rasterising is forced on here; the next draw_frame() decides on it anew.
bool Engine::save_screenshot(const std::string& png_path) {
  graphics_->set_rasterize(true);
  graphics_->set_blend(Blend::normal);
  graphics_->clear(black);
  if (screen_) screen_->run_draw(*graphics_);
  graphics_->set_blend(Blend::normal);
  dialogs_.draw(*graphics_, assets_);
  return graphics_->save_png(png_path);
}

void Engine::follow_text_entry() {
  const std::optional<DialogKind> kind = dialogs_.front_kind();
  const bool password = kind == DialogKind::password, number = kind == DialogKind::number;
  const bool typing = password || number || kind == DialogKind::text;
  // One text dialog may follow another at once (a name, then a password).
  const int dialog = typing ? dialogs_.front_id() : 0;
  // Dialog ids start at 1, so 0 can stand for none. The host is told only on a change, with the
  // text as it stands then, not on each frame of typing.
  if (dialog == text_entry_dialog_) return;
  text_entry_dialog_ = dialog;
  if (typing) {
    host_.start_text_input(TextEntry{dialogs_.front_text(), password, number});
  } else {
    host_.stop_text_input();
  }
}

int Engine::run() {
  while (!quit_) run_frame();
  return exit_status_;
}

void Engine::play_sound(const std::string& role) {
  std::string path = assets_.sound_path(role);
  if (!path.empty()) audio_->play_effect(path);
}

void Engine::show_toast(const std::string& text) {
  log_line("toast: " + text);
  toast_history_.push_back(text);
  // 150 frames are 2.5 seconds at 60 frames per second.
  toasts_.push_back(Toast{text, 150});
}

void Engine::draw_toasts() {
  if (toasts_.empty()) return;
  const Font& font = assets_.font(*graphics_, "font_text");
  double y = graphics_->height() - 70;
  // The newest toast is lowest and older ones stack 54 higher each: at 650, 596 and 542 on a
  // surface 720 high. A toast fades over its last 20 frames, so with 10 left its alpha is 0.5.
  for (auto it = toasts_.rbegin(); it != toasts_.rend(); ++it) {
    double alpha = std::min(1.0, it->frames_left / 20.0);
    double w = graphics_->text_width(font, it->text) + 48, cx = graphics_->width() / 2.0;
    Rect box{cx - w / 2, y - 22, cx + w / 2, y + 22};
    graphics_->draw_rect(box, Color::rgb(0x10131f), 0.85 * alpha);
    graphics_->draw_rect_outline(box, Color::rgb(0x39d0ff), alpha);
    graphics_->draw_text(font, cx, y, it->text, HAlign::center, VAlign::middle, white, alpha);
    y -= 54;
  }
  // The time runs down by drawing, so frames that are not drawn do not shorten a toast.
  for (Toast& t : toasts_) --t.frames_left;
  std::erase_if(toasts_, [](const Toast& t) { return t.frames_left <= 0; });
}

}  // namespace engine

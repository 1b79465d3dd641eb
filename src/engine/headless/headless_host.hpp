#pragma once
// A host without a window, for tests and tools. The caller chooses each frame's length and
// injects input; frames are drawn by a software renderer and can be saved as PNG files.
// Time is the sum of the frame lengths, so runs are repeatable.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "engine/frame_clock.hpp"
#include "engine/host.hpp"
#include "engine/input.hpp"
#include "engine/types.hpp"

struct SDL_Renderer;
struct SDL_Surface;

namespace engine {

class HeadlessHost : public Host {
 public:
  HeadlessHost();
  ~HeadlessHost() override;

  // --- the caller's controls ---
  void set_frame_seconds(double seconds) { frame_seconds_ = seconds; }
  double frame_seconds_setting() const { return frame_seconds_; }
  // Real time: each frame also waits its length on the wall clock (downloads and replies
  // then arrive as they would); otherwise frames run as fast as they can.
  void set_real_time(bool real_time) { real_time_ = real_time; }
  const FrameClock& wall_clock() const { return wall_clock_; }
  // Input made during the next frame, `offset_micros` after its start (by default, as the
  // frame reads it).
  void key_down(Key key, int64_t offset_micros = as_read);
  void key_up(Key key, int64_t offset_micros = as_read);
  void tap_key(Key key);  // down and up within the next frame
  void touch_down(long id, double x, double y, int64_t offset_micros = as_read);
  void touch_move(long id, double x, double y, int64_t offset_micros = as_read);
  void touch_up(long id, double x, double y, int64_t offset_micros = as_read);
  void type_text(const std::string& text);
  // A text field of the host's own now holds `text`, as the web page's field does.
  void replace_text(const std::string& text);
  // The text dialog the host was told is in front, if one is.
  const std::optional<TextEntry>& text_entry() const { return text_entry_; }
  // A button of the controller `device` (the first controller is 0).
  void button(int button, bool down, int64_t offset_micros = as_read, int device = 0);
  // A controller plugged in or unplugged while the game runs.
  void plug_controller(int device, const std::string& name);
  void unplug_controller(int device, int64_t offset_micros = as_read);
  void close_window() { closed_ = true; }
  // Whether the device is a touch screen (the screens then word their hints for a finger).
  void set_touch_screen(bool touch) { touch_screen_ = touch; }
  int rumbles() const { return rumbles_; }

  // --- Host ---
  void* renderer() override;
  bool pump(Input& input) override;
  void present() override {}
  uint64_t now_micros() override { return micros_; }
  double next_frame() override;
  double first_frame_seconds() const override { return frame_seconds_; }
  void set_surface(int width, int height) override;
  bool headless() const override { return true; }
  bool frames_in_real_time() const override { return real_time_; }
  bool has_touch_screen() const override { return touch_screen_; }
  void rumble(int) override { ++rumbles_; }
  void start_text_input(const TextEntry& entry) override { text_entry_ = entry; }
  void stop_text_input() override { text_entry_.reset(); }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::deque<std::function<void(Input&)>> events_;
  double frame_seconds_ = 1.0 / 60.0;
  double micros_exact_ = 0;
  uint64_t micros_ = 0;
  FrameClock wall_clock_;
  bool real_time_ = false;
  bool closed_ = false;
  bool touch_screen_ = false;
  int rumbles_ = 0;
  std::optional<TextEntry> text_entry_;
};

}  // namespace engine

#pragma once
// The real host: a window titled "Pellomira" (960 x 540 design surface, resizable with
// letterboxing, F11 for fullscreen, portrait when a screen asks), sound, keyboard, mouse
// as a touch, multi-touch and game controllers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/frame_clock.hpp"
#include "engine/host.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct _SDL_Joystick;
union SDL_Event;

namespace engine {

class SdlHost : public Host {
 public:
  SdlHost();
  ~SdlHost() override;
  void set_icon(const std::string& png_path);

  void* renderer() override;
  bool pump(Input& input) override;
  void present() override;
  uint64_t now_micros() override { return FrameClock::now_micros(); }
  double next_frame() override;
  void set_surface(int width, int height) override;
  bool headless() const override { return false; }
  void start_text_input(const TextEntry& entry) override;
  void stop_text_input() override;
  void rumble(int milliseconds) override;
  void set_fullscreen(bool on) override;
  bool fullscreen() const override;
  bool has_touch_screen() const override;

 private:
  // The window's millisecond clock, which stamps the events, read to the microsecond.
  double ticks_ms_now() const;
  // Microseconds from the start of this frame to an event's stamp.
  int64_t offset_of(uint32_t timestamp_ms) const;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  FrameClock clock_;
  int width_ = 960, height_ = 540;
  bool mouse_down_ = false;
  std::map<int, _SDL_Joystick*> joysticks_;
  uint64_t counter_base_ = 0;  // the microsecond counter at a tick of the millisecond clock
  double ticks_base_ms_ = 0;   // and that tick
  double frame_start_ms_ = 0, frame_end_ms_ = 0;
  std::vector<SDL_Event> waited_;  // events taken while the frame waited, in order
};

}  // namespace engine

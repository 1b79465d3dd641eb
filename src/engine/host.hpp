#pragma once
// The seam between the engine and the machine: a real window (SdlHost) or none
// (HeadlessHost). Screens and objects cannot tell them apart.
#include <cstdint>
#include <string>

namespace engine {

class Input;

// The dialog in front that takes typed text, as the host's typing needs it.
struct TextEntry {
  std::string text;       // what the dialog holds as it opens
  bool password = false;  // shown masked
  bool number = false;    // digits, '-' and '.' only

  bool operator==(const TextEntry&) const = default;
};

class Host {
 public:
  virtual ~Host() = default;
  virtual void* renderer() = 0;  // SDL_Renderer*
  // Feeds this frame's events into the input; false once the user closed the game.
  virtual bool pump(Input& input) = 0;
  virtual void present() = 0;
  // Microsecond clock.
  virtual uint64_t now_micros() = 0;
  // Waits for the start of the next frame (60 per second) and gives the measured length of
  // the frame that just ended, in seconds.
  virtual double next_frame() = 0;
  // The length the first frame counts, before any frame has been measured.
  virtual double first_frame_seconds() const { return 1.0 / 60.0; }
  // The design surface of the screen shown (960 x 540, or 540 x 960 in portrait).
  virtual void set_surface(int width, int height) = 0;
  virtual bool headless() const = 0;
  // False when frames follow each other as fast as they can (a headless run's own clock):
  // work done beside the frames is then waited for, so that it lands on the same frames.
  virtual bool frames_in_real_time() const { return true; }
  // A dialog that takes typed text is in front (a phone opens its keyboard), or none is.
  virtual void start_text_input(const TextEntry& /*entry*/) {}
  virtual void stop_text_input() {}
  // Controller rumble when one is connected (the vibration of the pads).
  virtual void rumble(int /*milliseconds*/) {}
  // The window fills the screen (F11 switches it on the desktop); no window, no full screen.
  virtual void set_fullscreen(bool /*on*/) {}
  virtual bool fullscreen() const { return false; }
  // The machine has a touch screen (the touch pads of play then show by themselves).
  virtual bool has_touch_screen() const { return false; }
};

}  // namespace engine

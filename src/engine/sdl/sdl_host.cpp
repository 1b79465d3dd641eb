#include "engine/sdl/sdl_host.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/log.hpp"
#include "engine/input.hpp"

namespace engine {
namespace {

constexpr long mouse_touch_id = -1;

// SDL key codes to the game's key numbers.
Key to_key(SDL_Keycode code) {
  if (code >= SDLK_a && code <= SDLK_z) return Key('A' + (code - SDLK_a));
  if (code >= SDLK_0 && code <= SDLK_9) return Key('0' + (code - SDLK_0));
  switch (code) {
    case SDLK_BACKSPACE: return keys::backspace;
    case SDLK_TAB: return keys::tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return keys::enter;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return keys::shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return keys::control;
    case SDLK_ESCAPE: return keys::escape;
    case SDLK_AC_BACK: return keys::back;
    case SDLK_SPACE: return keys::space;
    case SDLK_LEFT: return keys::left;
    case SDLK_UP: return keys::up;
    case SDLK_RIGHT: return keys::right;
    case SDLK_DOWN: return keys::down;
    case SDLK_DELETE: return keys::delete_key;
    case SDLK_F11: return keys::f11;
    default: break;
  }
  if (code >= SDLK_F1 && code <= SDLK_F12) return Key(keys::f1 + (code - SDLK_F1));
  if (code >= SDLK_KP_1 && code <= SDLK_KP_9) return Key(keys::numpad0 + 1 + (code - SDLK_KP_1));
  switch (code) {
    case SDLK_KP_0: return keys::numpad0;
    case SDLK_SEMICOLON: return keys::semicolon;
    case SDLK_EQUALS: return keys::equals;
    case SDLK_COMMA: return keys::comma;
    case SDLK_MINUS: return keys::minus;
    case SDLK_PERIOD: return keys::period;
    case SDLK_SLASH: return keys::slash;
    case SDLK_BACKQUOTE: return keys::grave;
    case SDLK_LEFTBRACKET: return keys::left_bracket;
    case SDLK_BACKSLASH: return keys::backslash;
    case SDLK_RIGHTBRACKET: return keys::right_bracket;
    case SDLK_QUOTE: return keys::quote;
    default: break;
  }
  return -1;
}

}  // namespace

SdlHost::SdlHost() {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");  // keep the display awake
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0)
    throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError());
  window_ = SDL_CreateWindow("Pellomira", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window_, 320, 180);
  // No vsync: the frame clock holds 60 Hz on any monitor.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) {
    log_line(std::string("display: no accelerated renderer (") + SDL_GetError() + "), drawing in software");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer_) throw std::runtime_error(std::string("cannot draw in the window: ") + SDL_GetError());
  SDL_RenderSetLogicalSize(renderer_, width_, height_);
  SDL_DisableScreenSaver();
  // Ties the millisecond clock that stamps the events to the fine counter: at the moment it
  // ticks, both are read (this waits a millisecond at most).
  const Uint64 first_tick = SDL_GetTicks64();
  while (SDL_GetTicks64() == first_tick) {
  }
  ticks_base_ms_ = double(SDL_GetTicks64());
  counter_base_ = SDL_GetPerformanceCounter();
  frame_start_ms_ = frame_end_ms_ = ticks_ms_now();
}

double SdlHost::ticks_ms_now() const {
  return ticks_base_ms_ +
         double(SDL_GetPerformanceCounter() - counter_base_) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

double SdlHost::next_frame() {
#ifdef __EMSCRIPTEN__
  // In the browser the page's frame calls the game (app/web_frames.cpp): nothing to wait
  // for, only the frame's length to measure.
  frame_start_ms_ = frame_end_ms_;
  frame_end_ms_ = ticks_ms_now();
  return (frame_end_ms_ - frame_start_ms_) / 1000.0;
#endif
  // The frame waits on the window's events: each wakes it and is taken (and stamped) as it
  // comes, so the next frame knows when within the frame it happened.
  const double seconds = clock_.wait_next_frame([this](double micros) {
    SDL_Event e;
    const int milliseconds = micros <= 0 ? 0 : std::max(1, int(std::ceil(micros / 1000)));
    if (SDL_WaitEventTimeout(&e, milliseconds)) waited_.push_back(e);
  });
  frame_start_ms_ = frame_end_ms_;
  frame_end_ms_ = ticks_ms_now();
  return seconds;
}

int64_t SdlHost::offset_of(uint32_t timestamp_ms) const {
  // A stamp is the millisecond in which the event came; its middle is the best guess. The
  // stamps wrap after 49 days, as the clock's low 32 bits do.
  const double start = std::fmod(frame_start_ms_, 4294967296.0);
  double at = double(timestamp_ms) + 0.5 - start;
  if (at < -2147483648.0) at += 4294967296.0;
  return int64_t(at * 1000);  // the input keeps it within the frame
}

SdlHost::~SdlHost() {
  for (auto& [id, joystick] : joysticks_) SDL_JoystickClose(joystick);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  // The sound device is left to the end of the process (see engine/audio.cpp).
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

void SdlHost::set_icon(const std::string& png_path) {
  SDL_Surface* icon = IMG_Load(png_path.c_str());
  if (!icon) {
    log_line("display: cannot load the game icon " + png_path);
    return;
  }
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

void* SdlHost::renderer() { return renderer_; }

void SdlHost::present() { SDL_RenderPresent(renderer_); }

void SdlHost::set_surface(int width, int height) {
  // The window keeps its size when a screen turns to portrait (a 960 px tall window would
  // not fit most desktops): the logical size draws the screen inside it, letterboxed, and
  // maps the mouse and the fingers back through the same bars.
  width_ = width;
  height_ = height;
  SDL_RenderSetLogicalSize(renderer_, width, height);
}

#ifdef __EMSCRIPTEN__
// The page's own text field (app/web): a phone opens its keyboard for it.
extern "C" {
void page_text_field_open(const char* text, int password, int number);
void page_text_field_close();
int page_text_field_take(char* buffer, int size);
int page_has_touch_screen();
int page_take_back_presses();
}

void SdlHost::start_text_input(const TextEntry& entry) {
  page_text_field_open(entry.text.c_str(), entry.password ? 1 : 0, entry.number ? 1 : 0);
}
void SdlHost::stop_text_input() { page_text_field_close(); }
#else
// The window takes typed text all the time (the song wheel's search reads it too).
void SdlHost::start_text_input(const TextEntry&) {}
void SdlHost::stop_text_input() {}
#endif

void SdlHost::rumble(int milliseconds) {
  for (auto& [id, joystick] : joysticks_) SDL_JoystickRumble(joystick, 0xA000, 0xA000, Uint32(milliseconds));
}

void SdlHost::set_fullscreen(bool on) {
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    log_line(std::string("window: cannot change full screen: ") + SDL_GetError());
}

bool SdlHost::fullscreen() const { return SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP; }

bool SdlHost::has_touch_screen() const {
#ifdef __EMSCRIPTEN__
  return page_has_touch_screen() != 0;
#endif
  for (int i = 0; i < SDL_GetNumTouchDevices(); ++i) {
    if (SDL_GetTouchDeviceType(SDL_GetTouchDevice(i)) == SDL_TOUCH_DEVICE_DIRECT) return true;
  }
  return false;
}

bool SdlHost::pump(Input& input) {
  bool open = true;
  const auto handle = [&](SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT: open = false; break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat) break;
        bool down = e.type == SDL_KEYDOWN;
        // Paste arrives as typed text, for the text-entry dialogs.
        if (down && e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
          if (char* pasted = SDL_GetClipboardText()) {
            input.host_text(pasted);
            SDL_free(pasted);
          }
        }
        Key key = to_key(e.key.keysym.sym);
        if (key == keys::f11 && down) set_fullscreen(!fullscreen());
        const int64_t at = offset_of(e.key.timestamp);
        if (key >= 0) input.host_key(key, down, at);
        // Escape is the desktop's Back key.
        if (key == keys::escape) input.host_key(keys::back, down, at);
        break;
      }
      case SDL_TEXTINPUT: input.host_text(e.text.text); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT) {
          mouse_down_ = down;
          if (down) {
            input.host_touch_down(mouse_touch_id, e.button.x, e.button.y, offset_of(e.button.timestamp));
          } else {
            input.host_touch_up(mouse_touch_id, e.button.x, e.button.y, offset_of(e.button.timestamp));
          }
        } else if (e.button.button == SDL_BUTTON_X1) {
          input.host_key(keys::back, down, offset_of(e.button.timestamp));
        } else if (down) {
          input.host_other_button();
        }
        break;
      }
      case SDL_MOUSEMOTION:
        if (mouse_down_ && e.motion.which != SDL_TOUCH_MOUSEID)
          input.host_touch_move(mouse_touch_id, e.motion.x, e.motion.y, offset_of(e.motion.timestamp));
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // The renderer with a logical size gives a finger's place from 0 to 1 across the
        // letterboxed picture (beyond that in the bars), as it maps the mouse into it.
        const double x = e.tfinger.x * width_, y = e.tfinger.y * height_;
        long id = long(e.tfinger.fingerId & 0x7fffffff);
        const int64_t at = offset_of(e.tfinger.timestamp);
        if (e.type == SDL_FINGERDOWN) input.host_touch_down(id, x, y, at);
        if (e.type == SDL_FINGERMOTION) input.host_touch_move(id, x, y, at);
        if (e.type == SDL_FINGERUP) input.host_touch_up(id, x, y, at);
        break;
      }
      case SDL_JOYDEVICEADDED: {
        // A controller plugged in while the game runs plays from this frame on.
        SDL_Joystick* joystick = SDL_JoystickOpen(e.jdevice.which);
        if (!joystick) {
          log_line(std::string("input: cannot open a controller: ") + SDL_GetError());
          break;
        }
        const int id = SDL_JoystickInstanceID(joystick);
        if (joysticks_.count(id)) break;  // announced twice
        joysticks_[id] = joystick;
        const std::string name = SDL_JoystickName(joystick) ? SDL_JoystickName(joystick) : "controller";
        log_line("input: controller connected: " + name);
        input.host_controller_added(id, name);
        break;
      }
      case SDL_JOYDEVICEREMOVED: {
        auto it = joysticks_.find(e.jdevice.which);
        if (it != joysticks_.end()) {
          SDL_JoystickClose(it->second);
          joysticks_.erase(it);
          log_line("input: controller disconnected");
          input.host_controller_removed(e.jdevice.which, offset_of(e.jdevice.timestamp));
        }
        break;
      }
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        input.host_button(e.jbutton.which, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN,
                          offset_of(e.jbutton.timestamp));
        break;
      default: break;
    }
  };
  for (SDL_Event& e : waited_) handle(e);
  waited_.clear();
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
#ifdef __EMSCRIPTEN__
  // The page's text field holds the dialog's whole text: what a phone's keyboard composed,
  // corrected or erased in it since the last frame comes as the field's new text.
  char typed[1024];
  if (page_text_field_take(typed, sizeof typed) >= 0) input.host_text_replaced(typed);
  for (int presses = page_take_back_presses(); presses > 0; --presses) {
    input.host_key(keys::back, true);
    input.host_key(keys::back, false);
  }
#endif
  return open;
}

}  // namespace engine

#pragma once
// The engine: runs the screen shown at a fixed 60 frames per second, hands asynchronous
// replies to its objects between frames, and changes screens at the end of a frame. The
// order of a frame, its phases and objects: src/engine/README.md.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/assets.hpp"
#include "engine/audio.hpp"
#include "engine/core/http.hpp"
#include "engine/core/zip.hpp"
#include "engine/dialogs.hpp"
#include "engine/graphics.hpp"
#include "engine/host.hpp"
#include "engine/input.hpp"
#include "engine/input_script.hpp"
#include "engine/screen.hpp"

namespace engine {

class Engine {
 public:
  using ScreenBuilder = std::function<void(Screen&)>;

  Engine(Host& host, std::string assets_root);
  ~Engine();
  // Destroys every object while the game's state still exists (their on_destroy may use
  // it); call it before the game's state goes away. The destructor calls it too.
  void shutdown();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- screens ---
  void register_screen(const std::string& name, int width, int height, ScreenBuilder builder);
  bool has_screen(const std::string& name) const { return builders_.count(name) != 0; }
  // The names of every registered screen, in name order.
  std::vector<std::string> screen_names() const;
  // A screen made at run time; fill it, then goto_screen(name) shows it.
  Screen& make_screen(const std::string& name, int width, int height);
  // Both take effect at the end of the frame.
  void goto_screen(const std::string& name);
  void restart_screen();
  // Shows the first screen at once (before the first frame).
  void start(const std::string& name);
  Screen& screen() { return *screen_; }
  bool has_screen_shown() const { return screen_ != nullptr; }

  // --- frames ---
  void run_frame();
  // Runs frames until quit() or the window closes; returns the exit status.
  int run();
  void quit(int status = 0) {
    quit_ = true;
    exit_status_ = status;
  }
  bool quitting() const { return quit_; }
  int exit_status() const { return exit_status_; }
  double frame_seconds() const { return frame_seconds_; }  // measured length of this frame
  // What the last frame's own work took on the wall clock, the wait for the frame left out.
  double frame_work_seconds() const { return frame_work_seconds_; }
  uint64_t micros() const { return host_.now_micros(); }
  int64_t frame_number() const { return frame_number_; }
  // The next frame drawn is also written to a PNG file (before it reaches the window).
  void capture_next_frame(std::string png_path) { capture_path_ = std::move(png_path); }
  // Draws the screen as it stands now, without running a frame, into a PNG file.
  bool save_screenshot(const std::string& png_path);
  // Headless runs draw only the frames they capture, unless asked to draw them all.
  void set_draw_every_frame(bool on) { draw_every_frame_ = on; }
  // Work that goes on whatever screen is shown, run at the start of every frame's steps
  // (the song library reading songs after start-up); nothing stops it.
  void set_background_work(std::function<void()> work) { background_work_ = std::move(work); }
  // Without drawing, a frame runs every phase but the draw callbacks (tools that run the
  // game's rules alone, such as the chart tool and the benchmarks).
  void set_drawing(bool on) { drawing_ = on; }
  // Without a window, a reply arrives on the frame after its request, however long the
  // network took, so a run's frames depend only on the host's time. A test that needs a
  // reply to stay away for some frames turns this off; in a window it is always off.
  void set_replies_on_next_frame(bool on) { replies_on_next_frame_ = on && host_.headless(); }
  // Timed input fed into every frame as if the player made it (`pellomira --input`).
  void set_input_script(InputScript script) { script_ = std::move(script); }
  // Runs once a frame when the input is complete, before any object's step: the game
  // reads its panels there, so every object of the frame sees the same ones.
  void set_input_reader(std::function<void()> reader) { input_reader_ = std::move(reader); }

  // --- services ---
  Host& host() { return host_; }
  Input& input() { return input_; }
  Graphics& graphics() { return *graphics_; }
  Audio& audio() { return *audio_; }
  Assets& assets() { return assets_; }
  HttpClient& http() { return *http_; }
  Unpacker& unpacker() { return *unpacker_; }
  Dialogs& dialogs() { return dialogs_; }

  const Sprite& sprite(const std::string& role) { return assets_.sprite(*graphics_, role); }
  const Font& font(const std::string& role) { return assets_.font(*graphics_, role); }
  const Sprite& layered_sprite(const std::string& under, const std::string& over) {
    return assets_.layered_sprite(*graphics_, under, over);
  }
  // Loads the pictures, then the fonts, from the `next`th of them on: all of them (true), or
  // those the time until `until` leaves room for (false; `next` says where to go on).
  bool preload(const std::vector<std::string>& pictures, const std::vector<std::string>& fonts, std::size_t& next,
               std::chrono::steady_clock::time_point until);
  void play_sound(const std::string& role);

  // Short notice over the screen; does not block.
  void show_toast(const std::string& text);
  const std::vector<std::string>& toast_history() const { return toast_history_; }

  // The game's own state, reached by its objects.
  template <class T>
  void set_context(T* context) {
    context_ = context;
    context_type_ = &typeid(T);
  }
  // The state handed to set_context, as the type it was handed as; asking for another
  // type (or before any was handed) is a fault of the game and throws.
  template <class T>
  T& context() const {
    if (context_ == nullptr || *context_type_ != typeid(T))
      throw std::logic_error(std::string("engine: the game's state is not a ") + typeid(T).name());
    return *static_cast<T*>(context_);
  }

 private:
  std::unique_ptr<Screen> build_screen(const std::string& name);
  void change_screen();
  void draw_frame();
  void draw_toasts();
  void report_drawing();
  // Tells the host when a text, password or number dialog comes to the front or leaves it.
  void follow_text_entry();

  Host& host_;
  Assets assets_;
  Input input_;
  std::unique_ptr<Graphics> graphics_;
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<Unpacker> unpacker_;
  Dialogs dialogs_;

  struct Builder {
    int width, height;
    ScreenBuilder build;
  };
  std::map<std::string, Builder> builders_;
  std::map<std::string, std::unique_ptr<Screen>> made_screens_;
  std::unique_ptr<Screen> screen_;
  std::optional<std::string> pending_screen_;

  struct Toast {
    std::string text;
    int frames_left;
  };
  std::vector<Toast> toasts_;
  std::vector<std::string> toast_history_;

  // The graphics' frame from which the pictures and texts still drawn stay loaded, once that
  // frame is drawn (0: nothing to let go of).
  uint64_t release_from_frame_ = 0;
  // What the shown screen's rasterised frames drew, for the log line at its end.
  struct DrawingSums {
    int64_t frames = 0;
    DrawCounts counts;
  };
  DrawingSums drawing_sums_;
  std::string capture_path_;
  bool draw_every_frame_ = false;
  bool drawing_ = true;
  bool replies_on_next_frame_ = false;
  int text_entry_dialog_ = 0;  // the dialog the host was told takes typed text (0: none)
  std::optional<InputScript> script_;
  std::function<void()> input_reader_;
  void* context_ = nullptr;
  const std::type_info* context_type_ = nullptr;
  double frame_seconds_ = 1.0 / 60.0;
  double frame_work_seconds_ = 0;
  int64_t frame_number_ = 0;
  std::function<void()> background_work_;
  bool quit_ = false;
  int exit_status_ = 0;
};

// Until when a frame may go on with work that can wait for the next frame. In the browser
// 8 ms from now, so that the page keeps its 60 Hz; elsewhere there is no limit, so that
// the frames of a run never depend on how fast the machine is.
std::chrono::steady_clock::time_point frame_work_until();

}  // namespace engine

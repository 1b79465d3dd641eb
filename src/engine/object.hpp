#pragma once
// An object of a screen and the callbacks the engine runs on it. When each callback runs,
// and in which order over a screen's objects: src/engine/README.md.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/http.hpp"
#include "engine/core/zip.hpp"

namespace engine {

class Engine;
class Graphics;
class Screen;

struct DialogEvent {
  int id = 0;
  bool ok = false;    // confirmed (text/number), or "yes" to a question
  std::string text;   // the text typed (text and number dialogs)
  double number = 0;  // the number typed (number dialogs)
};

class Object;

// A frame timer of an object, declared as one of its members with what it does:
//   engine::Timer leave_timer_{*this, [this] { leave(); }};
// start(frames) runs the callback in the timers phase once that many frames have passed
// (1: the next frame). An object's timers run in the order they are declared.
class Timer {
 public:
  Timer(Object& owner, std::function<void()> on_time);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void start(int frames);  // counts again from `frames`; 0 or less stops it
  void stop() { frames_left_ = -1; }
  bool running() const { return frames_left_ > 0; }
  int frames_left() const { return frames_left_; }  // -1 when stopped

 private:
  friend class Object;
  void count_down();

  std::function<void()> on_time_;
  int frames_left_ = -1;
};

class Object {
 public:
  Object() = default;
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // --- callbacks ---
  virtual void create() {}
  virtual void begin_step() {}
  virtual void on_moment(int /*moment*/) {}
  virtual void step() {}
  virtual void end_step() {}
  virtual void draw(Graphics&) {}
  virtual void draw_overlay(Graphics&) {}
  virtual void async_http(const HttpEvent&) {}
  virtual void async_dialog(const DialogEvent&) {}
  virtual void async_unpack(const UnpackEvent&) {}
  virtual void on_destroy() {}

  // --- timeline of numbered moments: moment m runs in the frame whose position is m ---
  void start_timeline(std::vector<int> moments, double speed = 1);
  void stop_timeline();
  double timeline_position() const { return timeline_position_; }
  void set_timeline_position(double position) { timeline_position_ = position; }
  bool timeline_running() const { return timeline_running_; }

  // --- life ---
  void destroy();  // at once: no more callbacks; removed from the screen at the frame's end
  bool alive() const { return alive_; }
  void set_active(bool active) { active_ = active; }
  bool active() const { return active_; }
  // Kept on screen changes (a fade that outlives the screen it started on).
  void set_persistent(bool persistent) { persistent_ = persistent; }
  bool persistent() const { return persistent_; }
  // Running order: every phase runs over the screen's objects by priority, lower first,
  // equal priorities in creation order (0 unless set).
  void set_priority(int priority);
  int priority() const { return priority_; }
  // Drawing order: lower layers are drawn first; equal layers in running order.
  void set_layer(int layer) { layer_ = layer; }
  int layer() const { return layer_; }

  Screen& screen() const { return *screen_; }
  Engine& engine() const;

 private:
  friend class Screen;
  friend class Timer;
  void run_timers();
  void run_timeline();

  Screen* screen_ = nullptr;
  bool alive_ = true, active_ = true, persistent_ = false, created_ = false;
  int layer_ = 0, priority_ = 0;
  std::vector<Timer*> timers_;  // in the order they are declared
  std::vector<int> moments_;
  double timeline_position_ = 0, timeline_speed_ = 1;
  bool timeline_running_ = false;
};

}  // namespace engine

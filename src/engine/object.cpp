/*
 * Counts an object's timers down and moves its timeline forward when its screen asks, turning the
 * frames reached into callbacks; destroying an object only marks it dead, and both loops test that
 * mark again at each turn.
 */
#include "engine/object.hpp"

#include <algorithm>

#include "engine/screen.hpp"

namespace engine {

Engine& Object::engine() const { return screen_->engine(); }

Timer::Timer(Object& owner, std::function<void()> on_time) : on_time_(std::move(on_time)) {
  owner.timers_.push_back(this);
}

void Timer::start(int frames) { frames_left_ = frames >= 1 ? frames : -1; }

void Timer::count_down() {
  if (frames_left_ < 0) return;
  if (--frames_left_ == 0) {
    frames_left_ = -1;  // the callback may start it again
    on_time_();
  }
}

void Object::set_priority(int priority) {
  priority_ = priority;
  if (screen_ != nullptr) screen_->reorder_later();
}

void Object::start_timeline(std::vector<int> moments, double speed) {
  std::sort(moments.begin(), moments.end());
  moments_ = std::move(moments);
  timeline_position_ = 0;
  timeline_speed_ = speed;
  timeline_running_ = true;
}

void Object::stop_timeline() { timeline_running_ = false; }

void Object::destroy() {
  if (!alive_) return;
  alive_ = false;
  on_destroy();
}

void Object::run_timers() {
  for (Timer* timer : timers_) {
    if (alive_) timer->count_down();
  }
}

void Object::run_timeline() {
  if (!timeline_running_) return;
  // The window is half open, so a moment on its edge runs once: at position 2 with speed 1, moment
  // 2 runs now and moment 3 on the next call.
  double from = timeline_position_, to = timeline_position_ + timeline_speed_;
  for (int moment : moments_) {
    if (moment >= from && moment < to && alive_ && timeline_running_) on_moment(moment);
  }
  // A moment may have moved the position or stopped the timeline.
  if (timeline_running_ && timeline_position_ == from) timeline_position_ = to;
}

}  // namespace engine

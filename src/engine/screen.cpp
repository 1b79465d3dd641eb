/*
 * Keeps a screen's objects and runs each phase over them by priority. Callbacks may add or destroy
 * objects in the middle of a phase: additions go to the end of the list, and the dead stay in
 * place, skipped, until remove_destroyed() erases them. That call belongs between phases, because
 * a running loop holds references to the objects.
 */
#include "engine/screen.hpp"

#include <algorithm>

#include "engine/graphics.hpp"

namespace engine {

Screen::Screen(Engine& engine, std::string name, int width, int height)
    : engine_(engine), name_(std::move(name)), width_(width), height_(height) {}

Screen::~Screen() = default;

void Screen::adopt(std::unique_ptr<Object> object) {
  Object& ref = *object;
  ref.screen_ = this;
  // After priorities 0 and 5, a new 5 is already in place, but a new 3 needs a sort.
  if (!objects_.empty() && objects_.back()->priority() > ref.priority()) reorder_ = true;
  objects_.push_back(std::move(object));
  if (shown_ && !ref.created_) {
    // The mark travels with the object, so a persistent one adopted by another screen is not
    // created twice.
    ref.created_ = true;
    ref.create();
  }
}

size_t Screen::object_count() const {
  return std::count_if(objects_.begin(), objects_.end(), [](const auto& o) { return o->alive(); });
}

void Screen::open() {
  shown_ = true;
  // Objects made by create() callbacks during this loop are created at once by adopt().
  for (size_t i = 0; i < objects_.size(); ++i) {
    // This refers to the object itself, not its slot in the list, so it holds when create() makes
    // the list grow.
    Object& o = *objects_[i];
    if (!o.created_ && o.alive()) {
      o.created_ = true;
      o.create();
    }
  }
}

namespace {
// With std::stable_sort: equal priorities keep their creation order.
constexpr auto by_priority = [](const auto& a, const auto& b) { return a->priority() < b->priority(); };
}  // namespace

// Sorted only between phases: objects made during a phase join from the next phase on.
void Screen::settle_order() {
  if (!reorder_) return;
  reorder_ = false;
  std::stable_sort(objects_.begin(), objects_.end(), by_priority);
}

std::vector<const Object*> Screen::running_order() const {
  std::vector<const Object*> order;
  for (const auto& o : objects_) {
    if (o->alive()) order.push_back(o.get());
  }
  // A reorder may still be pending, and this const method cannot settle it, so the copy is sorted.
  std::stable_sort(order.begin(), order.end(), by_priority);
  return order;
}

template <class F>
void Screen::each_active(F&& f) {
  settle_order();
  // An index and a fixed count, because a callback that adds objects may move the list's storage
  // and break iterators.
  size_t count = objects_.size();
  for (size_t i = 0; i < count; ++i) {
    Object& o = *objects_[i];
    if (o.alive() && o.active() && o.created_) f(o);
  }
}

void Screen::run_begin_step() {
  each_active([](Object& o) { o.begin_step(); });
}

void Screen::run_timers() {
  each_active([](Object& o) { o.run_timers(); });
  // A second pass, so the last object's timers have run before the first object's timeline moves.
  each_active([](Object& o) { o.run_timeline(); });
}

void Screen::run_step() {
  each_active([](Object& o) { o.step(); });
}

void Screen::run_end_step() {
  each_active([](Object& o) { o.end_step(); });
}

void Screen::run_draw(Graphics& graphics) {
  settle_order();
  std::vector<Object*> order;
  order.reserve(objects_.size());
  for (auto& o : objects_) {
    if (o->alive() && o->active() && o->created_) order.push_back(o.get());
  }
  std::stable_sort(order.begin(), order.end(), [](Object* a, Object* b) { return a->layer() < b->layer(); });
  for (Object* o : order) {
    // Tested again because an earlier draw may have destroyed or deactivated this object.
    if (o->alive() && o->active()) o->draw(graphics);
  }
  for (Object* o : order) {
    if (o->alive() && o->active()) o->draw_overlay(graphics);
  }
}

void Screen::deliver_http(const HttpEvent& event) {
  each_active([&](Object& o) { o.async_http(event); });
}

void Screen::deliver_dialog(const DialogEvent& event) {
  each_active([&](Object& o) { o.async_dialog(event); });
}

void Screen::deliver_unpack(const UnpackEvent& event) {
  each_active([&](Object& o) { o.async_unpack(event); });
}

void Screen::remove_destroyed() {
  std::erase_if(objects_, [](const auto& o) { return !o->alive(); });
}

void Screen::destroy_all() {
  for (auto& o : objects_) o->destroy();
  objects_.clear();
}

std::vector<std::unique_ptr<Object>> Screen::take_persistent() {
  std::vector<std::unique_ptr<Object>> kept;
  for (auto& o : objects_) {
    if (o->alive() && o->persistent()) kept.push_back(std::move(o));
  }
  // Moving the kept objects out leaves null pointers, which the other loops would dereference.
  std::erase_if(objects_, [](const auto& o) { return !o; });
  return kept;
}

}  // namespace engine

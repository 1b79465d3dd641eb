#pragma once
// A screen: a design surface of a given size holding objects. Screens are built by name
// from the builders registered with the engine, or made at run time with a size and
// filled before they are shown (the play screen). How a screen runs its objects each
// frame: src/engine/README.md.
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/object.hpp"

namespace engine {

class Graphics;

class Screen {
 public:
  Screen(Engine& engine, std::string name, int width, int height);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  const std::string& name() const { return name_; }
  int width() const { return width_; }
  int height() const { return height_; }
  Engine& engine() const { return engine_; }
  bool shown() const { return shown_; }

  // Makes an object on this screen (when its create() runs: src/engine/README.md).
  template <class T, class... Args>
  T& create(Args&&... args) {
    static_assert(std::is_base_of_v<Object, T>);
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *object;
    adopt(std::move(object));
    return ref;
  }

  // The first living object of that type, or nullptr.
  template <class T>
  T* find() const {
    for (const auto& o : objects_) {
      if (!o->alive()) continue;
      if (auto* t = dynamic_cast<T*>(o.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> find_all() const {
    std::vector<T*> found;
    for (const auto& o : objects_) {
      if (!o->alive()) continue;
      if (auto* t = dynamic_cast<T*>(o.get())) found.push_back(t);
    }
    return found;
  }
  template <class T>
  bool exists() const {
    return find<T>() != nullptr;
  }
  size_t object_count() const;

  // --- run by the engine ---
  void open();  // runs the pending create() callbacks
  void run_begin_step();
  void run_timers();
  void run_step();
  void run_end_step();
  void run_draw(Graphics& graphics);
  void deliver_http(const HttpEvent& event);
  void deliver_dialog(const DialogEvent& event);
  void deliver_unpack(const UnpackEvent& event);
  void remove_destroyed();
  void destroy_all();
  // Persistent objects leave with the engine when the screen changes.
  std::vector<std::unique_ptr<Object>> take_persistent();
  void adopt(std::unique_ptr<Object> object);
  // An object's priority changed: the running order is sorted again before the next phase.
  void reorder_later() { reorder_ = true; }
  // The living objects in running order (what every phase runs over).
  std::vector<const Object*> running_order() const;

 private:
  void settle_order();
  template <class F>
  void each_active(F&& f);

  Engine& engine_;
  std::string name_;
  int width_, height_;
  bool shown_ = false, reorder_ = false;
  std::vector<std::unique_ptr<Object>> objects_;
};

}  // namespace engine

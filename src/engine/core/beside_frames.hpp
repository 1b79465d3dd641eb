#pragma once
// Work that runs beside the frames: on a thread of its own on the desktop. A page in the
// browser has no threads: there the work is done at once, on the frame thread, and the
// future is ready when it comes back.
#include <exception>
#include <future>
#include <type_traits>
#include <utility>

namespace engine {

template <class Work>
std::future<std::invoke_result_t<Work>> run_beside_frames(Work&& work) {
#ifdef __EMSCRIPTEN__
  using Result = std::invoke_result_t<Work>;
  std::promise<Result> promise;
  try {
    if constexpr (std::is_void_v<Result>) {
      work();
      promise.set_value();
    } else {
      promise.set_value(work());
    }
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
  return promise.get_future();
#else
  return std::async(std::launch::async, std::forward<Work>(work));
#endif
}

}  // namespace engine

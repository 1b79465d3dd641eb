// Password hashing is slow on purpose and takes 64 MiB each time. It runs on a few threads
// of its own, at a lower priority than the threads that answer requests, so a ranking or a
// record is answered at once however much is being hashed. At most `waiting` requests
// beyond those being hashed hold a place in the queue; a request that finds the queue full
// is turned away at once (the server answers 503 with Retry-After). So hashing holds a
// bounded number of the server's workers and of its memory whatever the load.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pellomira::server {

inline constexpr const char* passwords_busy_text = "the server is busy checking passwords: please try again in a moment";

// The hashing queue is full: ask the client to come back in `retry_after_seconds`.
class HashingBusy : public std::runtime_error {
 public:
  HashingBusy(int retry_after_seconds, const std::string& message)
      : std::runtime_error(message), retry_after_seconds(retry_after_seconds) {}
  int retry_after_seconds;
};

class HashingQueue {
 public:
  // `threads` hash at once; `waiting` more requests may queue behind them.
  // `busy` is what a request that finds the queue full is told.
  HashingQueue(std::size_t threads, std::size_t waiting, std::string busy = passwords_busy_text);
  // Half the cores, at most 8 (512 MiB of hashing), at least 1; four waiting per thread.
  // The replays' judging uses a queue of the same size.
  static HashingQueue for_this_machine(std::string busy = passwords_busy_text);
  ~HashingQueue();
  HashingQueue(const HashingQueue&) = delete;
  HashingQueue& operator=(const HashingQueue&) = delete;

  // A place in the queue, held for the whole of a request's hashing.
  class Place {
   public:
    explicit Place(HashingQueue& queue) : queue_(&queue) {}
    Place(Place&& other) noexcept : queue_(other.queue_) { other.queue_ = nullptr; }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place();
    // Runs `work` on a hashing thread and gives its result (or throws its exception).
    template <class Work>
    auto run(Work&& work) {
      std::optional<decltype(work())> result;
      queue_->run_on_hashing_thread([&] { result = work(); });
      return std::move(*result);
    }

   private:
    HashingQueue* queue_;
  };

  // Throws HashingBusy when every place is taken.
  Place enter();

 private:
  struct Job {
    std::function<void()> work;
    std::exception_ptr failure;
    bool done = false;
  };
  // Waits until a hashing thread has run `work`; rethrows what it threw.
  void run_on_hashing_thread(std::function<void()> work);
  void hash_jobs();

  const std::size_t places_;
  const std::string busy_;
  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::condition_variable job_done_;
  std::deque<Job*> jobs_;
  std::size_t taken_ = 0;  // places, hashing or waiting
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pellomira::server

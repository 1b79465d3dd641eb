// Password hashing is slow on purpose and takes 64 MiB each time. At most `slots` hashes
// run at once and at most `waiting` more requests queue for a slot; a request that finds
// the queue full is turned away at once (the server answers 503 with Retry-After). So
// hashing holds a bounded number of the server's workers and of its memory whatever the
// load, and the requests that hash nothing always find a worker.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>

namespace pellomira::server {

// The hashing queue is full: ask the client to come back in `retry_after_seconds`.
class HashingBusy : public std::runtime_error {
 public:
  explicit HashingBusy(int retry_after_seconds)
      : std::runtime_error("the server is busy checking passwords: try again in a moment"),
        retry_after_seconds(retry_after_seconds) {}
  int retry_after_seconds;
};

class HashingQueue {
 public:
  HashingQueue(std::size_t slots, std::size_t waiting);
  // Half the cores, at most 8 (512 MiB of hashing), at least 1; four waiting per slot.
  static HashingQueue for_this_machine();

  // A place in the queue, held for the whole of a request's hashing.
  class Place {
   public:
    explicit Place(HashingQueue& queue) : queue_(&queue) {}
    Place(Place&& other) noexcept : queue_(other.queue_) { other.queue_ = nullptr; }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place();
    // Waits for a free slot and runs `work` in it.
    template <class Work>
    auto run(Work&& work) {
      Slot slot(*queue_);
      return work();
    }

   private:
    struct Slot {
      explicit Slot(HashingQueue& queue);
      ~Slot();
      HashingQueue& queue;
    };
    HashingQueue* queue_;
  };

  // Throws HashingBusy when every place is taken.
  Place enter();

 private:
  const std::size_t slots_;
  const std::size_t places_;
  std::mutex mutex_;
  std::condition_variable slot_free_;
  std::size_t taken_ = 0;    // places, running or waiting
  std::size_t running_ = 0;  // slots in use
};

}  // namespace pellomira::server

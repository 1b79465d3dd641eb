/*
 * One mutex guards two counts: enter() takes a place or throws without waiting, then Slot blocks
 * inside Place::run() until a slot is free. Destructors give both back, even when the work throws.
 */
#include "hashing_queue.hpp"

#include <algorithm>
#include <thread>

namespace pellomira::server {

HashingQueue::HashingQueue(std::size_t slots, std::size_t waiting)
    : slots_(std::max<std::size_t>(1, slots)), places_(slots_ + waiting) {}

HashingQueue HashingQueue::for_this_machine() {
  // hardware_concurrency() may be 0 when unknown, which still gives one slot; 12 cores give 6
  // slots and 30 places.
  std::size_t slots = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 8);
  return HashingQueue(slots, 4 * slots);
}

HashingQueue::Place HashingQueue::enter() {
  std::lock_guard lock(mutex_);
  // A hash takes about a tenth of a second, so a full queue is empty again within one.
  if (taken_ >= places_) throw HashingBusy(1);
  ++taken_;
  return Place(*this);
}

HashingQueue::Place::~Place() {
  // A moved-from Place holds null, so a place is given back once.
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex_);
  --queue_->taken_;
}

HashingQueue::Place::Slot::Slot(HashingQueue& queue) : queue(queue) {
  std::unique_lock lock(queue.mutex_);
  queue.slot_free_.wait(lock, [&] { return queue.running_ < queue.slots_; });
  ++queue.running_;
}

HashingQueue::Place::Slot::~Slot() {
  {
    std::lock_guard lock(queue.mutex_);
    --queue.running_;
  }
  queue.slot_free_.notify_one();
}

}  // namespace pellomira::server

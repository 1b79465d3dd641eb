#include "accounts/hashing_queue.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace pellomira::server {
namespace {

// Nice 10: the scheduler lets the request threads (nice 0) run first.
constexpr int hashing_niceness = 10;

}  // namespace

HashingQueue::HashingQueue(std::size_t threads, std::size_t waiting, std::string busy)
    : places_(std::max<std::size_t>(1, threads) + waiting), busy_(std::move(busy)) {
  for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i) threads_.emplace_back([this] { hash_jobs(); });
}

HashingQueue HashingQueue::for_this_machine(std::string busy) {
  std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 8);
  return HashingQueue(threads, 4 * threads, std::move(busy));
}

HashingQueue::~HashingQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

HashingQueue::Place HashingQueue::enter() {
  std::lock_guard lock(mutex_);
  // A hash takes about a tenth of a second, so a full queue has room again within one.
  if (taken_ >= places_) throw HashingBusy(1, busy_);
  ++taken_;
  return Place(*this);
}

HashingQueue::Place::~Place() {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex_);
  --queue_->taken_;
}

void HashingQueue::run_on_hashing_thread(std::function<void()> work) {
  Job job;
  job.work = std::move(work);
  std::unique_lock lock(mutex_);
  jobs_.push_back(&job);
  job_ready_.notify_one();
  job_done_.wait(lock, [&] { return job.done; });
  if (job.failure) std::rethrow_exception(job.failure);
}

void HashingQueue::hash_jobs() {
  // Failing to lower the priority only costs the others some speed.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), hashing_niceness);
  std::unique_lock lock(mutex_);
  for (;;) {
    job_ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job* job = jobs_.front();
    jobs_.pop_front();
    lock.unlock();
    try {
      job->work();
    } catch (...) {
      job->failure = std::current_exception();
    }
    lock.lock();
    job->done = true;  // the job is its waiter's again once the lock is let go
    job_done_.notify_all();
  }
}

}  // namespace pellomira::server

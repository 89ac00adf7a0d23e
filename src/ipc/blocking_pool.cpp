#include "ipc/blocking_pool.h"

#include <exception>
#include <system_error>

#include <spdlog/spdlog.h>

namespace ipc {

BlockingPool::BlockingPool(std::size_t max_threads, std::size_t slow_threads)
    : max_threads_(max_threads == 0 ? 1 : max_threads),
      slow_threads_(std::clamp<std::size_t>(slow_threads, 1, max_threads_)) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

std::size_t BlockingPool::runnable() const {
  return quick_.size() + std::min(slow_.size(), slow_threads_ - slow_running_);
}

void BlockingPool::submit(std::function<void(std::uint64_t)> job, Lane lane) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    auto& queue = lane == Lane::slow ? slow_ : quick_;
    queue.emplace_back(id, std::move(job));
    // A job that may run now always finds a thread: start one unless an idle one will take it.
    if (idle_ < runnable() && threads_.size() < max_threads_) {
      try {
        threads_.emplace_back([this] { worker(); });
      } catch (const std::system_error&) {
        // No thread to be had now: a running thread takes the job later;
        // with none at all, the caller runs it below.
      }
    }
    if (!threads_.empty()) {
      wake_.notify_one();
      return;
    }
    job = std::move(queue.back().second);
    queue.pop_back();
  }
  run_job(job, id);
}

void BlockingPool::run_job(const std::function<void(std::uint64_t)>& job, std::uint64_t id) {
  // Jobs answer their own failures; one that throws a standard exception
  // anyway must not end the thread, let alone the process. An exception of
  // another kind is not taken (see async.cpp): it ends the process.
  try {
    job(id);
  } catch (const std::exception& e) {
    spdlog::error("blocking pool: job {} threw: {}", id, e.what());
  }
}

void BlockingPool::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return runnable() > 0 || (stopping_ && quick_.empty() && slow_.empty()); });
    --idle_;
    if (runnable() == 0) return;  // stopping and drained
    // Quick jobs first: they are what a waiting page shows.
    bool slow = quick_.empty();
    auto& queue = slow ? slow_ : quick_;
    auto [id, job] = std::move(queue.front());
    queue.pop_front();
    if (slow) ++slow_running_;
    lock.unlock();
    run_job(job, id);
    lock.lock();
    if (slow) --slow_running_;
    // A slow job held back by the cap may run now; a stopping pool's idle
    // threads look again whether all is drained.
    if ((slow && !slow_.empty()) || stopping_) wake_.notify_all();
  }
}

}  // namespace ipc

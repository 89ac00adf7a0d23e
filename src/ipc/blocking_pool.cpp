#include "ipc/blocking_pool.h"

#include <exception>
#include <system_error>

#include <spdlog/spdlog.h>

namespace ipc {

BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void BlockingPool::submit(std::function<void(std::uint64_t)> job) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    queue_.emplace_back(id, std::move(job));
    // A queued job always finds a thread: start one unless an idle one will take it.
    if (idle_ < queue_.size() && threads_.size() < max_threads_) {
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
    job = std::move(queue_.back().second);
    queue_.pop_back();
  }
  run_job(job, id);
}

void BlockingPool::run_job(const std::function<void(std::uint64_t)>& job, std::uint64_t id) {
  // Jobs answer their own failures; one that throws anyway must not end
  // the thread, let alone the process.
  try {
    job(id);
  } catch (const std::exception& e) {
    spdlog::error("blocking pool: job {} threw: {}", id, e.what());
  } catch (...) {
    spdlog::error("blocking pool: job {} threw a non-standard exception", id);
  }
}

void BlockingPool::worker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping and drained
    auto [id, job] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    run_job(job, id);
    lock.lock();
  }
}

}  // namespace ipc

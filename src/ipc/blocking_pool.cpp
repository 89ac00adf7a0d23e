#include "ipc/blocking_pool.h"

#include <exception>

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
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(next_id_++, std::move(job));
    // A queued job always finds a thread: start one unless an idle one will take it.
    if (idle_ < queue_.size() && threads_.size() < max_threads_) threads_.emplace_back([this] { worker(); });
  }
  wake_.notify_one();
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
    try {
      job(id);
    } catch (const std::exception& e) {
      spdlog::error("blocking pool: job {} threw: {}", id, e.what());
    } catch (...) {
      spdlog::error("blocking pool: job {} threw a non-standard exception", id);
    }
    lock.lock();
  }
}

}  // namespace ipc

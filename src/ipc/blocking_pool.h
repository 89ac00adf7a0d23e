// The pool that runs the asynchronous commands' slow work. Threads start on
// demand up to a cap and stay for the life of the pool; the destructor lets
// queued jobs finish and joins every thread. When the system gives no thread
// at all, submit runs the job itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/thread_budget.h"

namespace ipc {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads = core::kBlockingPoolThreads);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues a job, which receives its number (used in failure texts). Thread-safe.
  // The asynchronous frame wraps every job it queues; a job that throws all
  // the same is logged and its thread goes on with the next.
  void submit(std::function<void(std::uint64_t id)> job);

 private:
  void worker();
  static void run_job(const std::function<void(std::uint64_t)>& job, std::uint64_t id);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::uint64_t, std::function<void(std::uint64_t)>>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  std::uint64_t next_id_ = 1;
  bool stopping_ = false;
};

}  // namespace ipc

// The pool that runs the asynchronous commands' slow work. Threads start on
// demand up to a cap and stay for the life of the pool; the destructor lets
// queued jobs finish and joins every thread. When the system gives no thread
// at all, submit runs the job itself. Jobs that wait long (Lane::slow) hold
// at most a part of the threads, and a free thread takes a quick job first,
// so listings never queue behind them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/thread_budget.h"

namespace ipc {

enum class Lane { quick, slow };

class BlockingPool {
 public:
  // `slow_threads` is clamped to 1..max_threads.
  explicit BlockingPool(std::size_t max_threads = core::kBlockingPoolThreads,
                        std::size_t slow_threads = core::kBlockingPoolSlowThreads);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues a job, which receives its number (used in failure texts). Thread-safe.
  // The asynchronous frame wraps every job it queues; a job that throws a
  // std::exception all the same is logged and its thread goes on with the
  // next. Any other exception ends the process, as it would outside the pool.
  // A slow job waits in its queue while slow_threads of them run.
  void submit(std::function<void(std::uint64_t id)> job, Lane lane = Lane::quick);

 private:
  using Job = std::pair<std::uint64_t, std::function<void(std::uint64_t)>>;
  void worker();
  // Jobs a free thread could take now. Mutex held.
  std::size_t runnable() const;
  static void run_job(const std::function<void(std::uint64_t)>& job, std::uint64_t id);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> quick_;
  std::deque<Job> slow_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t slow_running_ = 0;
  std::size_t max_threads_;
  std::size_t slow_threads_;
  std::uint64_t next_id_ = 1;
  bool stopping_ = false;
};

}  // namespace ipc

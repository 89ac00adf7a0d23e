/*
 * Runs one indexed loop at a time on a fixed set of threads. for_each publishes the job under the
 * lock and wakes the threads, which take indexes under the same lock but run the job outside it;
 * the last to finish wakes the caller. Without a pool, run_parallel does the loop itself.
 */
#include "engines/dups/hash_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/thread_budget.h"
#include "platform/system_info.h"

namespace dups {

unsigned dup_pool_size() { return core::dup_hash_threads(); }

std::string dup_hash_thread_name(unsigned index) { return fmt::format("dup-hash-{}", index); }

HashPool::HashPool(unsigned threads) {
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this, i] { work(i); });
  } catch (...) {
    {
      std::lock_guard hold(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    // The destructor does not run for a constructor that throws, and destroying a joinable
    // std::thread ends the program.
    for (auto& t : threads_) t.join();
    throw;
  }
}

HashPool::~HashPool() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The threads are idle between loops, so each ends at once.
  for (auto& t : threads_) t.join();
}

void HashPool::work(unsigned index) {
  platform::set_current_thread_name(dup_hash_thread_name(index));
  std::uint64_t seen = 0;
  std::unique_lock hold(lock_);
  for (;;) {
    // The generation keeps a thread that has finished its part from re-entering the same loop
    // while others still run and job_ is still set.
    wake_.wait(hold, [&] { return stopping_ || (job_ != nullptr && generation_ != seen); });
    if (stopping_) return;
    seen = generation_;
    while (next_ < job_size_) {
      const std::size_t i = next_++;
      ++running_;
      const auto* job = job_;
      hold.unlock();
      std::exception_ptr failed;
      try {
        (*job)(i);
      } catch (...) {
        failed = std::current_exception();
      }
      hold.lock();
      --running_;
      if (failed) {
        if (!failure_) failure_ = failed;
        next_ = job_size_;  // hand out nothing more
      }
    }
    if (running_ == 0) done_.notify_all();
  }
}

void HashPool::for_each(std::size_t n, const std::function<void(std::size_t)>& fn) {
  if (n == 0) return;
  std::unique_lock hold(lock_);
  job_ = &fn;
  job_size_ = n;
  next_ = 0;
  running_ = 0;
  failure_ = nullptr;
  ++generation_;
  wake_.notify_all();
  // Both conditions are needed: the last index may be handed out while its call is still running,
  // and that call uses the caller's `fn`.
  done_.wait(hold, [&] { return next_ >= job_size_ && running_ == 0; });
  job_ = nullptr;
  if (auto failed = std::exchange(failure_, nullptr)) std::rethrow_exception(failed);
}

std::unique_ptr<HashPool> make_hash_pool(unsigned threads) {
  try {
    return std::make_unique<HashPool>(threads);
  } catch (const std::system_error&) {
    return nullptr;
  }
}

void run_parallel(HashPool* pool, std::size_t n, const std::function<void(std::size_t)>& fn) {
  if (pool != nullptr) return pool->for_each(n, fn);
  for (std::size_t i = 0; i < n; ++i) fn(i);
}

}  // namespace dups

// The hashing pool of one duplicate search: a few named threads that run one
// parallel loop at a time for the thread that owns the pool. Made for one
// search and dropped with it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dups {

// Threads of the pool: the thread budget's share for a duplicate search.
unsigned dup_pool_size();

// "dup-hash-" and the thread's index (from 0).
std::string dup_hash_thread_name(unsigned index);

class HashPool {
 public:
  // Starts `threads` threads; throws std::system_error when one cannot start
  // (those already started are stopped again).
  explicit HashPool(unsigned threads);
  ~HashPool();
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;

  // Runs fn(i) for every i in [0, n) on the pool's threads, handing out one
  // index at a time, and returns when all have run. The first exception a
  // call throws is thrown here once the others have finished.
  void for_each(std::size_t n, const std::function<void(std::size_t)>& fn);

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void work(unsigned index);

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t job_size_ = 0;
  std::size_t next_ = 0;
  std::size_t running_ = 0;
  std::uint64_t generation_ = 0;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// A pool of `threads`, or none when it cannot be built.
std::unique_ptr<HashPool> make_hash_pool(unsigned threads);

// fn(i) for every i in [0, n): on `pool`, or in order on the calling thread
// when there is none (no thread could be started for it).
void run_parallel(HashPool* pool, std::size_t n, const std::function<void(std::size_t)>& fn);

}  // namespace dups

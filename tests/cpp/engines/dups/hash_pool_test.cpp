/*
 * Checks the thread pool that hashes files: its size, that each index runs once, how errors reach
 * the caller, and the fallback without a pool.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/thread_budget.h"
#include "engines/dups/hash_pool.h"

namespace {

TEST(DupHashPool, SizeFollowsTheProcessorCount) {
  // One thread fewer than processors, held between 1 and 4: 1 stays 1, 5 gives 4, 64 gives 4. A
  // count of 0 is a case of its own and gives 2.
  const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {1, 1}, {2, 1}, {3, 2}, {5, 4}, {8, 4}, {64, 4}};
  for (auto [cpus, threads] : cases) EXPECT_EQ(core::dup_hash_threads(cpus), threads) << cpus;
  EXPECT_GE(dups::dup_pool_size(), 1u);
  EXPECT_LE(dups::dup_pool_size(), 4u);
}

std::string own_thread_name() {
  std::ifstream comm("/proc/thread-self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Every index runs once, on the pool's named threads, loop after loop.
TEST(DupHashPool, RunsEveryIndexOnceOnItsNamedThreads) {
  dups::HashPool pool(3);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::atomic<int>> runs(1000);
    std::mutex lock;
    std::set<std::string> names;
    pool.for_each(runs.size(), [&](std::size_t i) {
      runs[i].fetch_add(1);
      // The set is shared by the pool's threads and needs the lock; the run counters are atomic.
      std::lock_guard hold(lock);
      names.insert(own_thread_name());
    });
    for (auto& r : runs) ASSERT_EQ(r.load(), 1);
    // Tests membership only, since a fast thread may leave another without an index.
    for (const auto& name : names) EXPECT_TRUE(name == "dup-hash-0" || name == "dup-hash-1" || name == "dup-hash-2") << name;
  }
}

TEST(DupHashPool, AFailingCallIsThrownToTheCaller) {
  dups::HashPool pool(2);
  EXPECT_THROW(pool.for_each(100, [](std::size_t i) { if (i == 37) throw std::runtime_error("boom"); }), std::runtime_error);
  // The same pool must still run a whole loop after the failed one.
  std::atomic<int> after{0};
  pool.for_each(10, [&](std::size_t) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 10);
}

// A pool that could not be built: the calling thread runs the loop itself.
TEST(DupHashPool, WithoutAPoolTheCallingThreadRunsTheLoop) {
  // Filled without a lock, which is sound only because the loop stays on the calling thread.
  std::vector<std::size_t> order;
  const auto caller = std::this_thread::get_id();
  bool elsewhere = false;
  dups::run_parallel(nullptr, 500, [&](std::size_t i) {
    order.push_back(i);
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
  });
  ASSERT_EQ(order.size(), 500u);
  for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
  EXPECT_FALSE(elsewhere);
}

}  // namespace

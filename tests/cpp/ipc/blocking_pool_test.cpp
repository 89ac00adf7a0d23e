// The pool's two lanes: jobs that wait long hold at most their share of the
// threads, so a quick job queued behind them still runs at once.
#include "ipc/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

TEST(BlockingPool, SlowJobsLeaveThreadsForQuickOnes) {
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<int> started{0}, finished{0};
  std::promise<void> quick_ran;
  {
    ipc::BlockingPool pool(4, 2);
    // Opens the gate however the block is left, before the pool drains.
    struct Opener {
      std::promise<void>& gate;
      ~Opener() {
        try {
          gate.set_value();
        } catch (const std::future_error&) {
        }
      }
    } opener{gate};
    for (int i = 0; i < 6; ++i)
      pool.submit(
          [&, open](std::uint64_t) {
            ++started;
            open.wait();
            ++finished;
          },
          ipc::Lane::slow);
    pool.submit([&](std::uint64_t) { quick_ran.set_value(); });
    // Bounded only so that a starved pool fails instead of hanging the run.
    ASSERT_EQ(quick_ran.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the quick job queued behind slow ones";
    EXPECT_LE(started.load(), 2) << "slow jobs beyond their share started";
  }
  EXPECT_EQ(finished.load(), 6) << "every queued slow job runs before the pool goes";
}

}  // namespace

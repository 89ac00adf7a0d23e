/*
 * Checks the record of what scanning threads are doing and the timeout message built from it. Time
 * is passed to check_timeout as an argument, so idle periods are simulated without waiting. A
 * guard from begin_activity keeps a thread's entry alive, and barriers hold the worker threads
 * inside their guards while the test reads the message.
 */
#include "engines/scan/activity.h"

#include <barrier>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::string_view kTail =
    ". Directory enumeration does not identify an exact blocked file. A pending UAC prompt cannot be determined from "
    "these diagnostics. An underlying OS call may remain pending until it returns.";

// A limit of 0 turns the check off, however long the idle time. Otherwise it fires at exactly the
// limit, counted from the last progress in milliseconds after base: progress at 100,000 plus
// 120,000 gives 220,000, so 219,999 is still quiet.
TEST(CheckScanTimeout, FiresOnlyOnceIdleForTheLimit) {
  scanner::ActivityRegistry registry;
  const auto base = registry.base();
  EXPECT_FALSE(registry.check_timeout(0, "/r", base + seconds(100000)).has_value());
  EXPECT_FALSE(registry.check_timeout(120, "/r", base + milliseconds(119'999)).has_value());
  const auto text = registry.check_timeout(120, "/mnt/share", base + milliseconds(120'000));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, std::string("TIMEOUT: scan made no progress for 120s and was stopped. No active native operation "
                               "recorded; scan root /mnt/share") + std::string(kTail));
  registry.last_progress_ms.store(100'000);
  EXPECT_FALSE(registry.check_timeout(120, "/r", base + milliseconds(219'999)).has_value());
}

TEST(CheckScanTimeout, NamesOperationsSortedAndOncePerThread) {
  auto registry = std::make_shared<scanner::ActivityRegistry>();
  // Three parties: two workers and the test. The first barrier proves both have registered, the
  // second keeps their guards alive until the message has been read.
  std::barrier both(3);
  std::barrier done(3);
  std::jthread metadata([&] {
    auto guard = scanner::begin_activity(registry, "/b", scanner::kOpMetadata);
    both.arrive_and_wait();
    done.arrive_and_wait();
  });
  std::jthread listing([&] {
    auto first = scanner::begin_activity(registry, "/old", scanner::kOpOpenDir);
    // The newer operation on the same thread hides "/old", which must not appear in the message.
    auto guard = scanner::begin_activity(registry, "/a", scanner::kOpReadDir);
    both.arrive_and_wait();
    done.arrive_and_wait();
  });
  both.arrive_and_wait();
  const auto text = registry->check_timeout(1, "/r", platform::monotonic_now() + seconds(5));
  done.arrive_and_wait();
  ASSERT_TRUE(text.has_value());
  const std::string want_details = "Active operations: getdents64 (enumerating directory) at /a (5s in operation); "
                                   "metadata at /b (5s in operation)";
  EXPECT_NE(text->find(want_details + std::string(kTail)), std::string::npos) << *text;
}

TEST(ActivityRegistry, GuardsRemoveEntriesAndSixteenThreadsAtMost) {
  auto registry = std::make_shared<scanner::ActivityRegistry>();
  // With a 1 s limit asked 9 s after base, a message comes back as long as the last progress lies
  // within the first 8 s.
  const auto idle = [&] { return registry->check_timeout(1, "/root", registry->base() + seconds(9)); };
  {
    auto guard = scanner::begin_activity(registry, "/x", scanner::kOpMetadata);
    scanner::relabel_activity(*registry, scanner::kOpBuildTree);
    EXPECT_NE(idle()->find("Building directory tree at /x"), std::string::npos);
  }
  EXPECT_NE(idle()->find("No active native operation recorded; scan root /root"), std::string::npos);

  // Seventeen workers plus the test. The barrier is used twice, once when the entries exist and
  // again to release them after reading.
  std::barrier all(18);
  std::vector<std::jthread> threads;
  for (int i = 0; i < 17; ++i) {
    threads.emplace_back([&, i] {
      auto guard = scanner::begin_activity(registry, "/t" + std::to_string(i), scanner::kOpMetadata);
      all.arrive_and_wait();
      all.arrive_and_wait();
    });
  }
  all.arrive_and_wait();
  const std::string text = *idle();
  all.arrive_and_wait();
  std::size_t items = 0;
  for (std::size_t at = text.find("metadata at"); at != std::string::npos; at = text.find("metadata at", at + 1)) ++items;
  EXPECT_EQ(items, 16u);
}

}  // namespace

#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/local_instance.h"

namespace {

TEST(Lifecycle, SecondClaimAsksTheFirstToPresent) {
  auto dir = std::filesystem::temp_directory_path() / ("vt-instance-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  lifecycle::InstancePaths paths{dir / "vantorel.lock", dir / "vantorel.sock"};

  std::mutex m;
  std::condition_variable cv;
  int presented = 0;
  lifecycle::set_present_handler([&] {
    std::lock_guard lock(m);
    ++presented;
    cv.notify_all();
  });
  EXPECT_EQ(lifecycle::claim_single_instance(paths), lifecycle::Claim::first);
  // A second open of the lock file conflicts even inside one process.
  EXPECT_EQ(lifecycle::claim_single_instance(paths), lifecycle::Claim::second);
  {
    std::unique_lock lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return presented == 1; }));
  }
  // Anything but the request line is ignored.
  ASSERT_TRUE(platform::send_local_socket(paths.socket, "something else"));
  ASSERT_TRUE(platform::send_local_socket(paths.socket, "present"));
  {
    std::unique_lock lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return presented == 2; }));
  }
  lifecycle::set_present_handler(nullptr);
}

TEST(Lifecycle, UnusableLockFolderRunsUnguarded) {
  lifecycle::InstancePaths paths{"/nonexistent-dir-vt/vantorel.lock", "/nonexistent-dir-vt/vantorel.sock"};
  EXPECT_EQ(lifecycle::claim_single_instance(paths), lifecycle::Claim::unguarded);
}

TEST(Platform, RunWithStackRunsAndWaits) {
  int ran = 0;
  ASSERT_TRUE(platform::run_with_stack(8 * 1024 * 1024, [&] { ran = 1; }));
  EXPECT_EQ(ran, 1);
}

}  // namespace

/*
 * Checks how a start of the program claims to be the single instance, and how a later start gets
 * the running one to present itself. Each claim takes a lock file path and a socket path and
 * yields first, second or unguarded; a second claim ends in a call of the present handler. That
 * handler is shared by the whole process, so tests set it before claiming and clear it before the
 * state it captures goes away.
 */
#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/detached_thread.h"
#include "platform/local_instance.h"
#include "support/temp_dir.h"

namespace {

TEST(Lifecycle, SecondClaimAsksTheFirstToPresent) {
  testsupport::TempDir dir;
  lifecycle::InstancePaths paths{dir.path() / "vantorel.lock", dir.path() / "vantorel.sock"};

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
  // The handler captures this function's locals by reference, so it must be cleared before they go
  // out of scope.
  lifecycle::set_present_handler(nullptr);
}

TEST(Lifecycle, UnusableLockFolderRunsUnguarded) {
  lifecycle::InstancePaths paths{"/nonexistent-dir-vt/vantorel.lock", "/nonexistent-dir-vt/vantorel.sock"};
  EXPECT_EQ(lifecycle::claim_single_instance(paths), lifecycle::Claim::unguarded);
}

// Counts the present requests the handler sees.
struct PresentCounter {
  std::mutex m;
  std::condition_variable cv;
  int presented = 0;
  PresentCounter() {
    lifecycle::set_present_handler([this] {
      std::lock_guard lock(m);
      ++presented;
      cv.notify_all();
    });
  }
  ~PresentCounter() { lifecycle::set_present_handler(nullptr); }
  // The count is tested under the mutex before any sleep, so a request that came before this call
  // is not missed. Counts are cumulative, and false means ten seconds passed without reaching
  // `count`.
  bool wait_for(int count) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return presented >= count; });
  }
};

// The process id keeps concurrent runs apart: tag "silent" in process 4321 gives vt-silent-4321.
// Removing the folder first clears what an earlier run with the same id left.
std::filesystem::path fresh_dir(const std::string& tag) {
  auto dir = std::filesystem::temp_directory_path() / ("vt-" + tag + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A client that connects and then says nothing, holding the connection open.
int silent_client(const std::filesystem::path& socket_path) {
  // The caller owns the returned descriptor and has to close it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copying one byte less than the array holds keeps the final zero of the cleared struct as
  // terminator.
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof(addr.sun_path) - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return fd;
}

TEST(Lifecycle, UnopenableLockFileFallsBackToTheSocket) {
  auto dir = fresh_dir("lockdir");
  // A folder where the lock file should be: it cannot be opened for writing.
  std::filesystem::create_directories(dir / "vantorel.lock");
  lifecycle::InstancePaths paths{dir / "vantorel.lock", dir / "vantorel.sock"};
  PresentCounter counter;
  (void)lifecycle::take_claim_warnings();

  EXPECT_EQ(lifecycle::claim_single_instance(paths), lifecycle::Claim::unguarded);
  auto warnings = lifecycle::take_claim_warnings();
  // Fatal on a mismatch, because the next line indexes the first warning.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find((dir / "vantorel.lock").string()), std::string::npos) << warnings[0];
  // The next start finds the first through the socket alone.
  EXPECT_EQ(lifecycle::claim_single_instance(paths), lifecycle::Claim::second);
  EXPECT_TRUE(counter.wait_for(1));
  std::filesystem::remove_all(dir);
}

TEST(Lifecycle, SilentClientsHoldUpNoLaterStart) {
  auto dir = fresh_dir("silent");
  lifecycle::InstancePaths paths{dir / "vantorel.lock", dir / "vantorel.sock"};
  PresentCounter counter;
  ASSERT_EQ(lifecycle::claim_single_instance(paths), lifecycle::Claim::first);
  // More silent clients than the listen queue holds, all kept open while
  // later starts ask to be presented.
  std::vector<int> silent;
  for (int i = 0; i < 8; ++i) silent.push_back(silent_client(paths.socket));
  // `i` doubles as the running total: after the second start the counter must have reached 2.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(lifecycle::claim_single_instance(paths), lifecycle::Claim::second);
    EXPECT_TRUE(counter.wait_for(i)) << "start " << i << " was not presented";
  }
  for (int fd : silent) ::close(fd);
  std::filesystem::remove_all(dir);
}

TEST(Platform, RunWithStackRunsAndWaits) {
  int ran = 0;
  ASSERT_TRUE(platform::run_with_stack(8 * 1024 * 1024, [&] { ran = 1; }));
  // Reading the plain int here relies on the call returning only after the lambda has finished.
  EXPECT_EQ(ran, 1);
}

}  // namespace

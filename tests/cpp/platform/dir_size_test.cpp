#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/detached_thread.h"
#include "platform/dir_size.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(DirSizeRecursive, SumsFilesAndCountsLinksAndMissingAsZero) {
  testsupport::TempDir dir;
  dir.write("app/a.bin", std::string(1000, 'a'));
  dir.write("app/sub/b.bin", std::string(24, 'b'));
  dir.write("outside/big.bin", std::string(5000, 'c'));
  fs::create_symlink(dir.path() / "outside", dir.path() / "app/link-dir");
  fs::create_symlink(dir.path() / "outside/big.bin", dir.path() / "app/link-file");
  const auto p = [&](const char* rel) { return (dir.path() / rel).string(); };
  EXPECT_EQ(platform::dir_size_recursive(p("app")), 1024u);
  EXPECT_EQ(platform::dir_size_recursive(p("app/a.bin")), 1000u);
  EXPECT_EQ(platform::dir_size_recursive(p("app/link-dir")), 0u);
  EXPECT_EQ(platform::dir_size_recursive(p("missing")), 0u);
  EXPECT_EQ(platform::dir_size_recursive("/proc"), 0u);  // a pseudo file system is not walked
}

// A tree deeper than PATH_MAX (1,000 levels of 11 bytes), walked on a thread
// of a 64 KiB stack: a walk that named folders by their full path, or took
// stack per level (even a bare recursion over held descriptors overflows
// here), would fail.
TEST(DirSizeRecursive, DeepTreeNeedsNoThreadStack) {
  testsupport::TempDir dir;
  const std::string name(10, 'd');
  // Created relative to the parent step by step: the full path exceeds PATH_MAX.
  fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  for (int i = 0; i < 1000; ++i) {
    fs::create_directory(name);
    fs::current_path(name);
  }
  { std::ofstream("f") << "xyz"; }
  fs::current_path(cwd);
  std::promise<std::uint64_t> size;
  auto done = size.get_future();
  ASSERT_TRUE(platform::spawn_detached_thread("deep-walk", 64 * 1024, [&size, root = dir.path().string()] {
    size.set_value(platform::dir_size_recursive(root));
  }));
  EXPECT_EQ(done.get(), 3u);
}

}  // namespace

namespace dir_size_failure_test {

namespace fs = std::filesystem;

constexpr const char* kFault = "injected fault";

// How a walk run in a child process ended.
enum class Ending { threw, returned, died, hung };

std::string_view text(Ending ending) {
  switch (ending) {
    case Ending::threw: return "threw its failure to the caller";
    case Ending::returned: return "returned counts";
    case Ending::died: return "ended the process";
    case Ending::hung: return "never ended";
  }
  return "";
}

// Runs `walk` in a child process, so that a walk that ends the process or
// never ends is a failed test rather than a lost test run. The child is
// given a minute, far beyond what the walk takes, before it counts as hung.
Ending in_child(const std::function<void()>& walk) {
  const pid_t child = ::fork();
  if (child == 0) {
    int code = 3;
    try {
      walk();
      code = 1;
    } catch (const std::runtime_error& e) {
      if (std::string_view(e.what()) == kFault) code = 0;
    } catch (...) {
    }
    ::_exit(code);
  }
  constexpr int kHangLimitMs = 60'000;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  pollfd ended{pidfd, POLLIN, 0};
  const bool hung = pidfd >= 0 && ::poll(&ended, 1, kHangLimitMs) == 0;
  if (hung) ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (pidfd >= 0) ::close(pidfd);
  if (hung) return Ending::hung;
  if (!WIFEXITED(status)) return Ending::died;
  return WEXITSTATUS(status) == 0 ? Ending::threw : Ending::returned;
}

// Raised once; waited for by any number of threads.
class Signal {
 public:
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    wake_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool raised_ = false;
};

// A walk that fails on one of its threads (a helper, or the caller's own)
// ends the count with that failure in the caller, once every thread has
// stopped: it neither takes the process down nor leaves the others waiting
// for the failed thread's folder. The thread that is not failing waits
// below the top until the other has failed, so the failing one is sure to
// list a folder.
TEST(CountTree, AFailureOnAnyWalkingThreadReachesTheCaller) {
  testsupport::TempDir dir;
  for (int i = 0; i < 64; ++i) dir.write("d" + std::to_string(i) + "/f", "x");
  struct Case {
    const char* name;
    unsigned failing;  // the walking thread that throws
  };
  for (const Case& c : {Case{"a helper", 1}, Case{"the caller", 0}}) {
    SCOPED_TRACE(c.name);
    const Ending ending = in_child([&] {
      auto top = platform::open_dir(dir.path().string(), false);
      if (!top) return;
      Signal failed;
      platform::TreeCountLimits limits;
      limits.threads = 2;
      limits.before_listing = [&](unsigned thread, std::string_view rel) {
        if (thread == c.failing) {
          failed.raise();
          throw std::runtime_error(kFault);
        }
        if (!rel.empty()) failed.wait();
      };
      (void)platform::count_tree(*top, limits);
    });
    EXPECT_EQ(text(ending), text(Ending::threw));
  }
}

}  // namespace dir_size_failure_test

// A tree far deeper than the system's path limit and than the usual limit of
// open files: every back end reaches its last level, with the usual 1,024
// descriptors, and counts it right.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan_fixture.h"

namespace scanner_test {
namespace {

constexpr int kLevels = 2'500;
constexpr const char* kLevelName = "dd";  // 3 bytes a level with its "/": paths of 7.5 KB
constexpr std::size_t kFileBytes = 3;

// kLevels folders one inside the other below `top`, each holding one file
// "f"; made (and removed) relative to the folder above, one level at a
// time, since the full path is too long for the system.
void make_chain(const fs::path& top) {
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(at, 0);
  for (int level = 0; level < kLevels; ++level) {
    ASSERT_EQ(::mkdirat(at, kLevelName, 0755), 0) << level;
    const int next = ::openat(at, kLevelName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    ASSERT_GE(next, 0) << level;
    at = next;
    const int file = ::openat(at, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "abc", kFileBytes), static_cast<ssize_t>(kFileBytes));
    ::close(file);
  }
  ::close(at);
}

// Down through the working folder, then back up removing each level: no
// path and no descriptor grows with the depth.
void remove_chain(const fs::path& top) {
  const fs::path cwd = fs::current_path();
  fs::current_path(top);
  int depth = 0;
  while (depth < kLevels && ::chdir(kLevelName) == 0) ++depth;
  for (; depth >= 0; --depth) {
    ::unlink("f");
    if (depth == 0) break;
    if (::chdir("..") != 0) break;
    ::rmdir(kLevelName);
  }
  fs::current_path(cwd);
}

// The soft limit of open files lowered for the duration of a test.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = std::min<rlim_t>(soft, old_.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;

 private:
  rlimit old_{};
};

TEST(ScanBackEnds, ReachEveryLevelOfATreeDeeperThanThePathLimit) {
  TreeBuilder tb;
  const fs::path root = tb.dir("deep");
  make_chain(root);
  {
    OpenFileLimit limit(1024);
    for (const bool follow : {false, true}) {
      for (const auto& back_end : all_back_ends()) {
        SCOPED_TRACE(back_end.name + (follow ? " follow" : " no-follow"));
        ProgressLog progress;
        auto config = make_config(root.string(), follow);
        const scanner::ScanTree tree = back_end.run(config, progress.sink(), roomy_limits());
        EXPECT_EQ(config.diagnostics->snapshot(), std::vector<std::string>{});
        EXPECT_EQ(tree.scan_status, scanner::ScanStatus::completed);
        EXPECT_EQ(tree.total_dirs, kLevels + 1u);
        EXPECT_EQ(tree.total_files, static_cast<std::uint64_t>(kLevels));
        EXPECT_EQ(tree.total_size, kLevels * kFileBytes);
        std::uint16_t deepest = 0;
        for (const auto& node : tree.nodes) deepest = std::max(deepest, node.depth);
        EXPECT_EQ(deepest, static_cast<std::uint16_t>(kLevels + 1));  // the last level's file
      }
    }
  }
  remove_chain(root);
}

}  // namespace
}  // namespace scanner_test

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "platform/env.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// A limit on the size of any file this process writes, and SIGXFSZ ignored,
// for as long as it lives: a write that crosses the limit comes back short,
// the next one fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

TEST(WriteAll, WritesEveryByteOrSaysWhyNot) {
  TempDir dir;
  const std::string text(100000, 'x');
  auto path = dir.path() / "out";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::write_all(fd, text), 0);
  {
    FileSizeLimit limit(text.size() + 10);
    EXPECT_EQ(platform::write_all(fd, text), EFBIG);
  }
  ::close(fd);
  EXPECT_EQ(fs::file_size(path), text.size() + 10);
}

}  // namespace

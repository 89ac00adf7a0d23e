#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/held_path.h"
#include "platform/trash_mover.h"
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

TEST(TrashMover, ARecordThatCannotBeWrittenWholeLeavesTheItemWhereItWas) {
  TempDir dir;
  ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  fs::create_directories(dir.path() / "data/Trash/files");
  fs::create_directories(dir.path() / "data/Trash/info");
  const auto item = dir.write("docs/report.txt", "report");
  auto held = platform::reach_entry(item.string());
  ASSERT_TRUE(held.has_value());
  {
    FileSizeLimit limit(16);  // a record is far longer, and so is the journal written before it
    auto moved = platform::move_to_trash(*held);
    ASSERT_FALSE(moved.has_value()) << "a cut-off record was taken as written";
    EXPECT_EQ(moved.error().detail, "journal: " + platform::os_error_text(EFBIG));
    EXPECT_FALSE(moved.error().changed);
  }
  EXPECT_TRUE(fs::exists(item));
  EXPECT_TRUE(fs::is_empty(dir.path() / "data/Trash/files"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "data/Trash/info"));
}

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

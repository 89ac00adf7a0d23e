/*
 * Checks that write_all returns 0 once the whole text is written, and the error number when it
 * cannot finish.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "platform/env.h"
#include "platform/files.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileSizeLimit;
using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(WriteAll, WritesEveryByteOrSaysWhyNot) {
  TempDir dir;
  const std::string text(100000, 'x');
  auto path = dir.path() / "out";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::write_all(fd, text), 0);
  {
    // Ten bytes of the second text still fit, so the file grows to 100010 bytes before the error
    // is returned.
    FileSizeLimit limit(text.size() + 10);
    EXPECT_EQ(platform::write_all(fd, text), EFBIG);
  }
  ::close(fd);
  EXPECT_EQ(fs::file_size(path), text.size() + 10);
}

}  // namespace

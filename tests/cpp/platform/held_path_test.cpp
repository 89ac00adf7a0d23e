// Opening a folder below a held one refuses links and mount points on the
// way.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/held_path.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(OpenBelow, NoLinkOrMountOnTheWay) {
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "top/a/b");
  fs::create_directory_symlink(dir.path() / "top/a", dir.path() / "top/link");
  dir.write("top/a/file", "x");
  auto top = platform::open_dir((dir.path() / "top").string(), false);
  ASSERT_TRUE(top);
  struct Case {
    const char* rel;
    int error;  // 0: opens
  };
  for (const Case& c : {Case{"", 0}, Case{"a", 0}, Case{"a/b", 0}, Case{"link", ELOOP}, Case{"link/b", ELOOP},
                        Case{"a/file", ENOTDIR}, Case{"none", ENOENT}}) {
    SCOPED_TRACE(c.rel);
    auto opened = platform::open_below(*top, c.rel);
    if (c.error == 0) {
      EXPECT_TRUE(opened) << opened.error();
    } else {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error(), c.error);
    }
  }
  // /proc is a mount of its own below "/".
  auto root = platform::open_dir("/", false);
  ASSERT_TRUE(root);
  auto proc = platform::open_below(*root, "proc");
  ASSERT_FALSE(proc);
  EXPECT_EQ(proc.error(), EXDEV);
}

}  // namespace

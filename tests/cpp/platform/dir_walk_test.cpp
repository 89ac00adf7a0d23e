// The one directory reader: names as the kernel gives them (bytes that are
// not UTF-8 included), a final link followed only when asked, and failures
// in the house form "<call>: <strerror> (os error N)"; opening below a held
// folder refuses links and mount points on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dir_walk.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(EntryNames, RawNamesInAnyOrderAndHouseErrors) {
  testsupport::TempDir dir;
  const std::string odd = "caf\xe9";  // Latin-1, not UTF-8
  dir.write("box/" + odd, "x");
  dir.write("box/plain.txt", "y");
  fs::create_directory(dir.path() / "box/sub");
  fs::create_directory_symlink(dir.path() / "box", dir.path() / "box-link");
  const std::string box = (dir.path() / "box").string();
  const std::string link = (dir.path() / "box-link").string();
  const std::vector<std::string> expected = {odd, "plain.txt", "sub"};

  struct Case {
    std::string path;
    bool follow;
    std::string error;  // empty: the names of box
  };
  const std::vector<Case> cases = {
      {box, false, ""},
      {link, true, ""},
      {(dir.path() / "missing").string(), true, "openat: No such file or directory (os error 2)"},
      {(dir.path() / "box/plain.txt").string(), true, "openat: Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.follow ? " following" : ""));
    auto names = platform::entry_names(c.path, c.follow);
    if (!c.error.empty()) {
      ASSERT_FALSE(names);
      EXPECT_EQ(names.error(), c.error);
      continue;
    }
    ASSERT_TRUE(names) << names.error();
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, expected);
  }
  // Not followed, the link is no folder to open (the kernel says ELOOP or
  // ENOTDIR, depending on its version).
  auto refused = platform::entry_names(link, false);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error() == "openat: Too many levels of symbolic links (os error 40)" ||
              refused.error() == "openat: Not a directory (os error 20)")
      << refused.error();
}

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

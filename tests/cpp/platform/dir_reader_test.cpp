// The one directory reader: names as the kernel gives them (bytes that are
// not UTF-8 included), a final link followed only when asked, and failures
// in the house form "<call>: <strerror> (os error N)".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dir_reader.h"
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

}  // namespace

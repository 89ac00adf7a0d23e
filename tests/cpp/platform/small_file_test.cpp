// Opening a regular file of bounded size: every file up to the limit is
// opened, its size and its bytes those of the file; the rest is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/small_file.h"
#include "support/temp_dir.h"

namespace {

using platform::SmallFileFailure;

std::string outcome(const std::expected<platform::SmallFile, SmallFileFailure>& got, const std::string& content) {
  if (!got) return got.error() == SmallFileFailure::too_large ? "too large" : "unreadable";
  std::string held(content.size() + 1, '\0');
  const ssize_t n = ::pread(got->fd.fd(), held.data(), held.size(), 0);
  held.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  if (got->size != content.size()) return "opened, of " + std::to_string(got->size) + " bytes";
  return held == content ? "opened" : "opened, holding " + std::to_string(held.size()) + " other bytes";
}

TEST(SmallFile, OpensEveryFileUpToTheLimitAndRefusesTheRest) {
  constexpr std::uint64_t kLimit = 100000;
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  std::filesystem::create_symlink(dir.path() / "folder", dir.path() / "link");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::size_t size;  // of a file written by the test; ignored for the names made above
    std::string expected;
  } cases[] = {
      {"one", 1, "opened"},
      {"page", 4096, "opened"},
      {"odd", 77777, "opened"},
      {"limit", kLimit, "opened"},
      {"over", kLimit + 1, "too large"},
      {"empty", 0, "too large"},
      {"folder", 0, "too large"},
      {"fifo", 0, "too large"},
      {"link", 0, "unreadable"},
      {"missing", 0, "unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content;
    for (std::size_t i = 0; i < c.size; ++i) content.push_back(static_cast<char>('a' + i % 26));
    const auto path = dir.path() / c.name;
    if (c.size > 0 || c.name == "empty") dir.write(c.name, content);
    EXPECT_EQ(outcome(platform::open_small_regular_file(path.string(), kLimit), content), c.expected);
  }
}

}  // namespace

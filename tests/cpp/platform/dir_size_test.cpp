#include <filesystem>
#include <fstream>
#include <future>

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

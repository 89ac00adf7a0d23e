#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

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

TEST(DirSizeRecursive, DeepTreeNeedsNoThreadStack) {
  testsupport::TempDir dir;
  // Created relative to the parent step by step: the full path exceeds PATH_MAX.
  fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  for (int i = 0; i < 3000; ++i) {
    fs::create_directory("d");
    fs::current_path("d");
  }
  { std::ofstream("f") << "xyz"; }
  fs::current_path(cwd);
  EXPECT_EQ(platform::dir_size_recursive(dir.path().string()), 3u);
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engines/fileops/dir_stats.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fileops::count_dir_tree;
using fileops::dir_stats;
using fileops::DirStats;

void expect_counts(const DirStats& got, std::uint64_t dirs, std::uint64_t files, std::uint64_t bytes,
                   std::uint64_t errors, bool truncated) {
  EXPECT_EQ(got.dirs, dirs);
  EXPECT_EQ(got.files, files);
  EXPECT_EQ(got.total_bytes, bytes);
  EXPECT_EQ(got.errors, errors);
  EXPECT_EQ(got.truncated, truncated);
}

TEST(DirStats, CountsBelowTheFolderWithoutFollowingLinks) {
  testsupport::TempDir tmp;
  fs::create_directories(tmp.path() / "empty");
  fs::create_directories(tmp.path() / "tree/sub/empty");
  tmp.write("tree/ten.bin", "0123456789");
  tmp.write("tree/sub/three", "abc");
  fs::create_directory_symlink("/usr", tmp.path() / "tree/usr-link");
  fs::create_symlink(tmp.path() / "tree/ten.bin", tmp.path() / "tree/file-link");
  fs::create_directory_symlink(tmp.path() / "tree", tmp.path() / "tree-link");
  // A sparse file counts with its apparent size.
  fs::resize_file(tmp.write("tree/sparse", ""), 1 << 20);

  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    expect_counts(count_dir_tree((tmp.path() / "empty").string(), 100, threads), 0, 0, 0, 0, false);
    expect_counts(count_dir_tree((tmp.path() / "tree").string(), 100, threads), 2, 3, 13 + (1 << 20), 0, false);
    // The folder given may itself be a link to a folder; it is listed.
    expect_counts(count_dir_tree((tmp.path() / "tree-link").string(), 100, threads), 2, 3, 13 + (1 << 20), 0, false);
  }
}

TEST(DirStats, StopsWhenTheEntriesPassTheLimit) {
  testsupport::TempDir tmp;
  for (int i = 0; i < 6; ++i) tmp.write("d/f" + std::to_string(i), "x");
  fs::create_directories(tmp.path() / "d/sub");
  tmp.write("d/sub/g", "yy");
  fs::create_directory_symlink("/usr", tmp.path() / "d/link");
  // 9 entries in all: 6 files, sub, its file, the link.
  const std::string root = (tmp.path() / "d").string();
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    expect_counts(count_dir_tree(root, 9, threads), 1, 7, 8, 0, false);
    auto cut = count_dir_tree(root, 8, threads);
    EXPECT_TRUE(cut.truncated);
    EXPECT_LE(cut.files + cut.dirs, 8u);
  }
}

// A tree whose paths pass the kernel's limit of 4096 bytes (600 levels of
// 11 bytes): every folder is opened below the one given, never by its full
// path, so each counts and none is an error.
TEST(DirStats, CountsATreeDeeperThanAPathCanName) {
  testsupport::TempDir tmp;
  const std::string name(10, 'd');
  const fs::path cwd = fs::current_path();
  fs::current_path(tmp.path());
  for (int i = 0; i < 600; ++i) {
    fs::create_directory(name);
    fs::current_path(name);
  }
  { std::ofstream("f") << "xyz"; }
  fs::current_path(cwd);
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    expect_counts(count_dir_tree(tmp.path().string(), 10'000, threads), 600, 1, 3, 0, false);
  }
}

TEST(DirStats, ChecksThePathFirst) {
  testsupport::TempDir tmp;
  auto file = tmp.write("plain.txt", "x");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Empty path"},
      {"docs/a", "Only absolute paths are allowed"},
      {(tmp.path() / "missing").string(), "Path does not exist"},
      {file.string(), "Not a directory"},
      // Blanks belong to the name: a blank-edged path is not repaired.
      {"  " + tmp.path().string(), "Only absolute paths are allowed"},
      {tmp.path().string() + " ", "Path does not exist"},
  };
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(path);
    auto got = dir_stats(path);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), error);
  }
  // A folder whose name is one blank is counted as itself.
  tmp.write(" /a", "a");
  tmp.write(" /b", "b");
  auto blank = dir_stats((tmp.path() / " ").string());
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->files, 2u);
}

}  // namespace

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <cerrno>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dir_reader.h"
#include "engines/acts/entries.h"
#include "platform/held_path.h"
#include "platform/remover.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Reaches `path` (its folder made link-free first, as a temp folder may sit
// below a link) and removes it the way every command does: the errno of the
// step that failed.
std::expected<void, int> reach_and_remove(const fs::path& path) {
  auto held = platform::reach_entry((fs::canonical(path.parent_path()) / path.filename()).string());
  if (!held) return std::unexpected(held.error());
  auto removed = entries::remove(*held);
  if (!removed) return std::unexpected(removed.error().error);
  return {};
}

TEST(Remover, RemovesATreeButNothingItsLinksPointAt) {
  TempDir dir;
  auto kept = dir.write("kept/inside.txt", "keep me");
  dir.write("tree/ro.txt", "read-only");
  fs::permissions(dir.path() / "tree/ro.txt", fs::perms::owner_read);
  dir.write("tree/deep/a/b/c/d.txt", "deep");
  ASSERT_EQ(mkfifo((dir.path() / "tree/fifo").c_str(), 0600), 0);
  fs::create_directory_symlink(dir.path() / "kept", dir.path() / "tree/link-to-kept");
  fs::create_symlink(kept, dir.path() / "tree/deep/link-to-file");
  for (int i = 0; i < 3000; ++i) dir.write("tree/many/f" + std::to_string(i), "");

  ASSERT_TRUE(reach_and_remove(dir.path() / "tree").has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "tree")));
  EXPECT_TRUE(fs::exists(kept));
}

TEST(Remover, RemovesALinkAsTheLink) {
  TempDir dir;
  dir.write("target/file.txt", "x");
  fs::create_directory_symlink(dir.path() / "target", dir.path() / "link");
  ASSERT_TRUE(reach_and_remove(dir.path() / "link").has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "link")));
  EXPECT_TRUE(fs::exists(dir.path() / "target/file.txt"));
}

TEST(Remover, GivesTheErrnoOfAMissingEntry) {
  TempDir dir;
  auto gone = reach_and_remove(dir.path() / "nothing");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), ENOENT);
}

TEST(Remover, EmptiesAFolderAndKeepsIt) {
  TempDir dir;
  dir.write("box/a.txt", "a");
  dir.write("box/sub/b.txt", "b");
  auto box = platform::open_dir((dir.path() / "box").string(), false);
  ASSERT_TRUE(box.has_value());
  ASSERT_TRUE(platform::remove_contents(*box).has_value());
  EXPECT_TRUE(fs::is_directory(dir.path() / "box"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "box"));
}

// One held folder read, emptied and read again through the same descriptor:
// each step starts at the folder's first entry, wherever the last one left
// its descriptor (a walk that read it to its end, say).
TEST(Remover, AHeldFolderIsListedAndEmptiedWholeWhateverReadItBefore) {
  TempDir dir;
  const std::vector<std::string> names = {"a.txt", "b.txt", "sub"};
  for (const auto& name : names) dir.write("box/" + name + (name == "sub" ? "/f" : ""), "x");
  auto box = platform::open_dir((dir.path() / "box").string(), false);
  ASSERT_TRUE(box.has_value());
  auto listed = [&] {
    std::vector<std::string> out;
    EXPECT_EQ(platform::read_dir_entries(*box, [&](const platform::RawEntry& e) {
      out.emplace_back(e.name);
      return true;
    }, platform::EntryDetail::names), 0);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(listed(), names);
  EXPECT_EQ(listed(), names) << "a second listing of the same descriptor";
  ASSERT_TRUE(platform::remove_contents(*box).has_value());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path() / "box")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_TRUE(left.empty()) << "emptied after being listed";
  EXPECT_EQ(listed(), left) << "listed again after the walk";
  dir.write("box/late.txt", "x");
  EXPECT_EQ(listed(), std::vector<std::string>{"late.txt"});
}

// Another process removing the files of a folder while the folder is
// removed: what it took is gone, as it was to be, and the folder's removal
// neither fails nor says "not found" of the folder for a file that is no
// longer there.
TEST(Remover, FilesRemovedByAnotherProcessMeanwhileAreNoFailure) {
  constexpr int kFiles = 3000;
  int failures = 0, tries = 0, overlapped = 0;
  for (; tries < 5; ++tries) {
    TempDir dir;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
    const fs::path tree = fs::canonical(dir.path()) / "tree";
    fs::create_directories(tree);
    for (int i = 0; i < kFiles; ++i) std::ofstream(tree / ("f" + std::to_string(i))) << "x";
    auto held = platform::reach_entry(tree.string());
    ASSERT_TRUE(held.has_value());
    // The other process keeps the folder open and removes through that,
    // wherever the folder is moved meanwhile.
    auto other = platform::open_dir(tree.string(), false);
    ASSERT_TRUE(other.has_value());
    std::atomic<int> taken{0};
    std::thread racer([&] {
      for (int i = kFiles - 1; i >= 0; --i)
        if (platform::unlink_at(*other, "f" + std::to_string(i))) taken.fetch_add(1);
    });
    auto removed = entries::remove(*held);
    racer.join();
    overlapped += taken.load() > 0 && taken.load() < kFiles;
    if (!removed) {
      ++failures;
      ADD_FAILURE() << "errno " << removed.error().error;
    }
    EXPECT_FALSE(fs::exists(tree));
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(overlapped, 0) << "the other process never removed files while the removal ran";
}

}  // namespace

/*
 * Copies, renames and folder creation are run on real trees in a temporary folder, and the outcome
 * is read back through std::filesystem. The FileMoves tests build their trees by path, then open
 * the parent folders with folder() and name entries relative to those handles. Refusals are
 * compared as errno values, together with a look at what the destination holds afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/file_moves.h"
#include "platform/held_path.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// A file that cannot be opened reads as "", so a comparison with non-empty text also shows that
// the file exists.
std::string content_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Links in the temporary folder's own path are resolved before the folder is opened. A failure is
// recorded with EXPECT, since ASSERT cannot be used in a function that returns a value, and the
// caller gets a default OpenDir.
platform::OpenDir folder(const fs::path& p) {
  auto dir = platform::reach_folder(fs::canonical(p).string());
  EXPECT_TRUE(dir.has_value()) << p;
  return dir ? std::move(*dir) : platform::OpenDir();
}

TEST(FileMoves, CopiesATreeAsItIsAndFollowsNoLink) {
  TempDir dir;
  dir.write("outside/secret.txt", "outside");
  dir.write("from/tree/a.txt", "a");
  dir.write("from/tree/sub/b.txt", "b");
  // Mode 0440 is not what a new file usually gets, so the equality below shows that the mode was
  // carried over.
  fs::permissions(dir.path() / "from/tree/a.txt", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "from/tree/sub/link");
  fs::create_directories(dir.path() / "to");

  ASSERT_TRUE(platform::copy_entry_at(folder(dir.path() / "from"), "tree", folder(dir.path() / "to"), "copy"));
  const fs::path copy = dir.path() / "to/copy";
  EXPECT_EQ(content_of(copy / "a.txt"), "a");
  EXPECT_EQ(content_of(copy / "sub/b.txt"), "b");
  EXPECT_EQ(fs::status(copy / "a.txt").permissions(), fs::perms::owner_read | fs::perms::group_read);
  // Had the link been followed, a real folder holding secret.txt would stand here.
  ASSERT_TRUE(fs::is_symlink(copy / "sub/link"));
  EXPECT_EQ(fs::read_symlink(copy / "sub/link"), dir.path() / "outside");
  EXPECT_EQ(content_of(dir.path() / "from/tree/a.txt"), "a");  // the source stays

  // A taken name is refused; a tree with a FIFO fails and leaves nothing behind.
  auto taken = platform::copy_entry_at(folder(dir.path() / "from"), "tree", folder(dir.path() / "to"), "copy");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), EEXIST);
  ASSERT_EQ(::mkfifo((dir.path() / "from/tree/sub/fifo").c_str(), 0600), 0);
  auto odd = platform::copy_entry_at(folder(dir.path() / "from"), "tree", folder(dir.path() / "to"), "second");
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), ENOTSUP);
  // symlink_status looks at the name itself, so even a dangling link left there would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "to/second")));
}

TEST(FileMoves, RenamesWithoutReplacing) {
  TempDir dir;
  dir.write("a/item", "item");
  dir.write("b/item", "taken");
  auto a = folder(dir.path() / "a"), b = folder(dir.path() / "b");
  auto refused = platform::rename_noreplace_at(a, "item", b, "item");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EEXIST);
  EXPECT_EQ(content_of(dir.path() / "b/item"), "taken");
  // This succeeds from the same source name, which also shows that the refused rename left a/item
  // in place.
  ASSERT_TRUE(platform::rename_noreplace_at(a, "item", b, "other"));
  EXPECT_EQ(content_of(dir.path() / "b/other"), "item");
}

TEST(FileMoves, CopiesOnlyTheEntryThatWasHeld) {
  // The held entry's name is taken by something else before the copy: the
  // copy refuses (ESTALE) and makes nothing.
  struct Case {
    const char* label;
    bool folder;
    bool swap_for_link;  // else another entry of the same kind
  };
  const Case cases[] = {
      {"file swapped for a link", false, true},
      {"file swapped for another file", false, false},
      {"folder swapped for a link", true, true},
      {"folder swapped for another folder", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    dir.write("decoy/secret.txt", "secret");
    if (c.folder)
      dir.write("from/item/a.txt", "a");
    else
      dir.write("from/item", "item");
    fs::create_directories(dir.path() / "to");
    auto from = folder(dir.path() / "from");
    auto parent = platform::dup_folder(from);
    ASSERT_TRUE(parent);
    auto held = platform::hold_entry(std::move(*parent), fs::canonical(dir.path() / "from").string(), "item");
    ASSERT_TRUE(held);
    // Renaming instead of deleting keeps the held entry alive, so its replacement cannot be given
    // the same inode number.
    fs::rename(dir.path() / "from/item", dir.path() / "from/real");
    // The link leads to an entry of the held one's kind, so comparing kinds through the link would
    // not notice the swap.
    if (c.swap_for_link)
      fs::create_symlink(c.folder ? dir.path() / "decoy" : dir.path() / "decoy/secret.txt", dir.path() / "from/item");
    else if (c.folder)
      dir.write("from/item/other.txt", "other");
    else
      dir.write("from/item", "other");
    auto copied = platform::copy_held_entry(*held, folder(dir.path() / "to"), "copy");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), ESTALE);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "to/copy")));
    EXPECT_EQ(content_of(dir.path() / "decoy/secret.txt"), "secret");
  }
}

TEST(HeldPath, MakesMissingFoldersButNeverThroughALink) {
  TempDir dir;
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "link");
  // With a canonical base, the only link on the paths below is the one under test.
  const std::string base = fs::canonical(dir.path()).string();

  auto made = platform::reach_folder_making(base + "/new/deeper");
  ASSERT_TRUE(made);
  EXPECT_TRUE(fs::is_directory(dir.path() / "new/deeper"));
  EXPECT_EQ(platform::held_folder_path(*made).value(), base + "/new/deeper");

  auto through = platform::reach_folder_making(base + "/link/inside");
  ASSERT_FALSE(through);
  EXPECT_EQ(through.error(), ELOOP);
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere/inside"));
}

}  // namespace

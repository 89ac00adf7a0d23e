/*
 * Runs the folder probing and removal code on small trees in a temporary folder, with links placed
 * on the way to an item, as the item itself and inside a removed tree. Each path is probed before
 * it is removed, since the removal changes what a probe would see. The remaining tests cover lock
 * links, processes and the search of PATH, using real files, /proc and a scoped environment
 * variable.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "engines/acts/entries.h"
#include "platform/browser_fs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::ItemState;

TEST(BrowserFs, ItemsAreReachedOnlyThroughRealFolders) {
  testsupport::TempDir tmp;
  tmp.write("root/p/Cache/f", "12345");
  tmp.write("root/p/file", "x");
  tmp.write("outside/Cache/g", "abc");
  fs::create_symlink(tmp.path() / "outside", tmp.path() / "root/linked");
  fs::create_symlink(tmp.path() / "outside/Cache", tmp.path() / "root/p/LinkedCache");
  fs::create_symlink(tmp.path() / "gone", tmp.path() / "root/p/Dangling");
  const std::string root = (tmp.path() / "root").string();
  struct Case {
    const char* rel;
    ItemState state;
    int remove_error;  // 0: removed
  };
  // Order matters, as each case also removes its item. The ".." case comes while p/Cache still
  // exists, so its refusal is not just a missing folder. Dangling is absent to the probe, yet its
  // removal succeeds because the link itself is there to remove.
  const Case cases[] = {
      {"linked/Cache", ItemState::through_link, ELOOP},
      {"p/file/x", ItemState::through_link, ELOOP},
      {"p/../p/Cache", ItemState::absent, EINVAL},
      {"missing/Cache", ItemState::absent, ENOENT},
      {"p/Dangling", ItemState::absent, 0},
      {"p/LinkedCache", ItemState::present, 0},
      {"p/Cache", ItemState::present, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(platform::probe_below(root, c.rel), c.state);
    auto removed = entries::remove_below(root, c.rel);
    EXPECT_EQ(removed ? 0 : removed.error(), c.remove_error);
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "root/p/Cache"));
  // Asks about the link itself; a plain exists would follow it and judge the target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.path() / "root/p/LinkedCache")));
  EXPECT_TRUE(fs::exists(tmp.path() / "outside/Cache/g"));
  EXPECT_TRUE(fs::exists(tmp.path() / "root/p/file"));
}

TEST(BrowserFs, LinksInsideARemovedTreeGoAsLinks) {
  testsupport::TempDir tmp;
  tmp.write("root/Cache/a/b/c", "1");
  tmp.write("keep/data", "2");
  fs::create_symlink(tmp.path() / "keep", tmp.path() / "root/Cache/a/to-keep");
  ASSERT_TRUE(entries::remove_below((tmp.path() / "root").string(), "Cache"));
  EXPECT_FALSE(fs::exists(tmp.path() / "root/Cache"));
  EXPECT_TRUE(fs::exists(tmp.path() / "keep/data"));
}

TEST(BrowserFs, LockLinksAndProcesses) {
  testsupport::TempDir tmp;
  // The target names no file: the link serves only as a place to keep the text.
  fs::create_symlink("host-123", tmp.path() / "SingletonLock");
  EXPECT_EQ(platform::read_link_text((tmp.path() / "SingletonLock").string()), "host-123");
  EXPECT_EQ(platform::read_link_text(tmp.write("plain", "x").string()), std::nullopt);
  // /proc/self names the process that reads it, so this id is sure to be running.
  EXPECT_TRUE(platform::process_present(std::stoull(fs::read_symlink("/proc/self").string())));
  EXPECT_FALSE(platform::process_present(0));
}

TEST(BrowserFs, ProgramsAreFoundOnAbsolutePathFolders) {
  testsupport::TempDir tmp;
  auto exe = tmp.write("b/prog", "#!/bin/sh\n");
  fs::permissions(exe, fs::perms::owner_all);
  tmp.write("a/prog", "not executable");
  fs::create_directories(tmp.path() / "c/prog");
  const std::string a = (tmp.path() / "a").string(), b = (tmp.path() / "b").string(), c = (tmp.path() / "c").string();
  // The usable program sits in the last folder, so the search has to get past a relative entry, a
  // folder named prog, an empty entry and a file without execute permission.
  testsupport::ScopedEnv path("PATH", "rel:" + c + "::" + a + ":" + b);
  EXPECT_EQ(platform::find_program_on_path("prog"), exe.string());
  EXPECT_EQ(platform::find_program_on_path("b/prog"), std::nullopt);
  EXPECT_EQ(platform::find_program_on_path("absent"), std::nullopt);
}

}  // namespace

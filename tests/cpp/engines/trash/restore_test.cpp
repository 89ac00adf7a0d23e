#include <gtest/gtest.h>

#include <filesystem>

#include "engines/trash/restore.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(RestoreRules, ProtectsSystemFoldersTheHomeItselfAndEveryTrash) {
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "home/docs");
  fs::create_directories(dir.path() / "data/Trash/files");
  fs::create_directory_symlink("/etc", dir.path() / "home/to-etc");
  trash::RestoreContext ctx;
  ctx.home = (dir.path() / "home").string();
  ctx.trashes = {{dir.path() / "data/Trash", {}, true}};
  ctx.protected_roots = {"/media/win/ProgramData//", " /srv2"};
  const std::string home = *ctx.home;
  const std::pair<std::string, bool> cases[] = {
      {home + "/docs/a.txt", false},
      {home + "/new/folder/a.txt", false},
      {"/usr/share/x", true},
      {"/USR/share/x", false},  // a path is bytes: another folder
      {"/usrlocal/x", false},
      {"/lib64/x.so", true},
      {"/libexec-like/x", true},
      {"/etc", true},
      {"/", true},
      {"/tmp/..", true},
      {home, true},
      {home + "/", true},
      {home + "/to-etc/passwd", true},
      {(dir.path() / "data/Trash/files/x").string(), true},
      {"/media/win/ProgramData/y", true},
      {"/media/win/programdata/y", false},
      {"/srv2/x", false},  // a root is not trimmed: " /srv2" is no folder
      {"relative/path", true},
      {std::string("/tmp/a\0b", 8), true},
  };
  for (const auto& [path, want] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(trash::is_protected_location(path, ctx), want);
  }
}

TEST(RestoreRules, NamesATakenDestinationWithTheSeconds) {
  const std::pair<std::string, std::string> cases[] = {
      {"/d/notes.txt", "/d/notes_1700000000.txt"},
      {"/d/archive.tar.gz", "/d/archive.tar_1700000000.gz"},
      {"/d/.profile", "/d/.profile_1700000000"},
      {"/d/Photos", "/d/Photos_1700000000"},
      {"/d/ends.", "/d/ends_1700000000"},
  };
  for (const auto& [dest, want] : cases) {
    SCOPED_TRACE(dest);
    EXPECT_EQ(trash::renamed_destination(dest, 1700000000), want);
  }
}

}  // namespace

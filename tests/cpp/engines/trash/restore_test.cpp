#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engines/trash/restore.h"
#include "engines/trash/trash_list.h"
#include "platform/file_identity.h"
#include "support/temp_dir.h"

#include <unistd.h>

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
      {"/srv/x", true},
      {"/srv2/x", false},
      {"relative/path", true},
      {std::string("/tmp/a\0b", 8), true},
  };
  for (const auto& [path, want] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(trash::is_protected_location(path, ctx), want);
  }
}

// A record leading into a protected folder of the settings is refused on the
// folder held, links or not, and the item stays put; one leading into a trash
// sends the item home.
TEST(RestoreRules, ProtectedFoldersAndTrashesAreGuardedByIdentity) {
  testsupport::TempDir dir;
  const fs::path trash_base = dir.path() / "data/Trash";
  fs::create_directories(trash_base / "files");
  fs::create_directories(trash_base / "info");
  fs::create_directories(dir.path() / "home/precious");
  fs::create_directories(dir.path() / "home/free");
  fs::create_directory_symlink(dir.path() / "home/precious", dir.path() / "home/to-precious");
  fs::create_directory_symlink(trash_base, dir.path() / "home/to-trash");
  auto precious = platform::file_identity(dir.path() / "home/precious", false);
  ASSERT_TRUE(precious);

  trash::RestoreContext ctx;
  ctx.home = (dir.path() / "home").string();
  ctx.trashes = {{trash_base, {}, true}};
  ctx.protected_folders = {{{precious->device, precious->inode}, (dir.path() / "home/precious").string()}};

  // Where the item ends up; "" when the restore is refused.
  const std::pair<std::string, std::string> cases[] = {
      {"precious/a.txt", ""},
      {"precious/new/a.txt", ""},
      {"to-precious/a.txt", ""},
      {"to-trash/a.txt", "item3"},
      {"free/a.txt", "free/a.txt"},
  };
  const fs::path home = *ctx.home;
  int n = 0;
  for (const auto& [record, lands] : cases) {
    SCOPED_TRACE(record);
    const std::string name = "item" + std::to_string(n++);
    const std::string dest = (home / record).string();
    std::ofstream(trash_base / "files" / name) << name;
    std::ofstream(trash_base / "info" / (name + ".trashinfo")) << "[Trash Info]\nPath=" << dest << "\n";
    auto done = trash::restore_item({(trash_base / "files" / name).string(), dest, std::nullopt}, ctx);
    EXPECT_EQ(done.has_value(), !lands.empty());
    EXPECT_EQ(fs::exists(trash_base / "files" / name), lands.empty());
    if (!lands.empty()) {
      EXPECT_EQ(done->dest, (home / lands).string());
      EXPECT_TRUE(fs::is_regular_file(home / lands));
    }
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "home/precious"));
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

// A new name the file system would not take is shortened to fit: the stem
// gives way (never inside a UTF-8 sequence), "_" + seconds and the
// extension stay; an extension that leaves no room goes.
TEST(RestoreRules, ANewNameIsShortenedToFitTheFileSystem) {
  const std::string e_acute = "\xc3\xa9";
  std::string accents;
  for (int i = 0; i < 125; ++i) accents += e_acute;  // 250 bytes
  struct Case {
    std::string leaf;
    int n;
    std::string want;
  };
  const Case cases[] = {
      {std::string(250, 'n') + ".txt", 0, std::string(240, 'n') + "_1700000000.txt"},
      {std::string(250, 'n') + ".txt", 7, std::string(238, 'n') + "_1700000000-7.txt"},
      {std::string(255, 'n'), 0, std::string(244, 'n') + "_1700000000"},
      {accents + ".md", 0, accents.substr(0, 240) + "_1700000000.md"},
      {accents + "x.md", 0, accents.substr(0, 240) + "_1700000000.md"},
      {"a." + std::string(250, 'e'), 0, "a_1700000000"},
      {"short.txt", 0, "short_1700000000.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leaf);
    const std::string got = trash::renamed_leaf(c.leaf, 1700000000, c.n, 255);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(got.size(), 255u);
  }
}

// A volume's trash restores onto its own volume only: a record that leads
// off it (another user may have planted it where the volume's trash is
// open to others), by its text or by a link on the way, is listed with its
// path and its restore refused, probe included, with nothing made there;
// records on the volume restore as before.
TEST(RestoreRules, AVolumesRecordNeverRestoresOffItsVolume) {
  testsupport::TempDir dir;
  const fs::path top = fs::canonical(dir.path()) / "vol";
  const fs::path home = fs::canonical(dir.path()) / "home";
  const fs::path trash_base = top / (".Trash-" + std::to_string(::getuid()));
  fs::create_directories(trash_base / "files");
  fs::create_directories(trash_base / "info");
  fs::permissions(trash_base, fs::perms::owner_all);
  fs::create_directories(home / ".config");
  fs::create_directories(top / "docs");
  fs::create_directory_symlink(home / ".config", top / "to-config");
  trash::RestoreContext ctx;
  ctx.home = home.string();
  ctx.trashes = {{trash_base, top, false}};
  ctx.now_seconds = 1700000000;

  // Path= as written in the record; where the item lands, "" when refused.
  const std::pair<std::string, std::string> cases[] = {
      {(home / ".config/autostart/run.desktop").string(), ""},
      {(top / "to-config/autostart/run.desktop").string(), ""},
      {"to-config/autostart/run.desktop", ""},
      {(top / "docs/a.txt").string(), (top / "docs/a.txt").string()},
      {"docs/b.txt", (top / "docs/b.txt").string()},
  };
  int n = 0;
  for (const auto& [record, lands] : cases) {
    SCOPED_TRACE(record);
    const std::string name = "item" + std::to_string(n++);
    const fs::path item = trash_base / "files" / name;
    std::ofstream(item) << name;
    std::ofstream(trash_base / "info" / (name + ".trashinfo")) << "[Trash Info]\nPath=" << record << "\n";
    const std::string shown = record.starts_with('/') ? record : (top / record).string();
    bool listed = false;
    for (const auto& row : trash::list_items(ctx.trashes))
      if (row.path == item.string()) listed = row.original_path == shown;
    EXPECT_TRUE(listed);
    for (const char* strategy : {"probe", ""}) {
      SCOPED_TRACE(strategy);
      auto done = trash::restore_item({item.string(), shown, std::string(strategy)}, ctx);
      if (lands.empty()) {
        ASSERT_FALSE(done.has_value());
        EXPECT_NE(done.error().find("not on the volume of its Trash"), std::string::npos) << done.error();
        EXPECT_TRUE(fs::exists(item));
      } else {
        ASSERT_TRUE(done.has_value()) << done.error();
        EXPECT_EQ(done->dest, lands);
      }
    }
    if (!lands.empty()) {
      EXPECT_TRUE(fs::is_regular_file(lands));
    }
  }
  EXPECT_FALSE(fs::exists(home / ".config/autostart"));
}

}  // namespace

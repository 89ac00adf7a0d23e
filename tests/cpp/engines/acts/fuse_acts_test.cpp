// Every act on entries, on the volumes users plug in: an NTFS image through
// ntfs-3g and a bindfs view (neither has RENAME_NOREPLACE; FUSE answers
// ENOENT for a held entry whose name is gone), and a bindfs view that shows
// every entry under another owner. Each act answers what it did, and
// nothing of ours (".vt-*") stays behind, after the act and after the next
// start's repair. Where FUSE or a tool is missing, that volume's case
// skips alone and the others run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engines/acts/entries.h"
#include "engines/trash/restore.h"
#include "support/fuse_volume.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FuseVolume;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Our own names anywhere below `top`.
std::vector<std::string> ours_below(const fs::path& top) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename().string().starts_with(".vt-")) out.push_back(it->path().string());
  return out;
}

// The user's folders and the program's own, apart from the volume.
struct Home {
  TempDir dir;
  ScopedEnv home{"HOME", (dir.path() / "home").string()};
  ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "data").string()};
  ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  Home() { fs::create_directories(dir.path() / "home"); }
  // The journals of acts left for the next start, each whole.
  std::vector<std::string> journals() const {
    std::error_code ec;
    std::vector<std::string> out;
    for (auto it = fs::directory_iterator(dir.path() / "config/vantorel/acts", ec); !ec && it != fs::directory_iterator(); ++it)
      out.push_back(testsupport::slurp(it->path()));
    return out;
  }
};

// A file and a folder holding a file and a subfolder, in `at`.
void make_items(const fs::path& at) {
  fs::create_directories(at / "folder/sub");
  std::ofstream(at / "file") << "file";
  std::ofstream(at / "folder/one") << "1";
  std::ofstream(at / "folder/sub/two") << "2";
}

struct Volume {
  FuseVolume::Kind kind;
  std::string options;
  std::string name;
  // Whether the volume's trash is the user's there: not where the volume
  // shows every folder under another owner (a folder open to all, as
  // ntfs-3g shows every folder, is the user's where modes cannot hold).
  bool has_trash = true;
};

const std::vector<Volume> kVolumes = {
    {FuseVolume::Kind::Ntfs, "", "ntfs-3g"},
    {FuseVolume::Kind::Bind, "", "bindfs"},
    {FuseVolume::Kind::Bind, "--force-user=nobody --force-group=nogroup", "bindfs showing another owner", false},
};

TEST(FuseActs, ADeleteForGoodOfAFileAndAFolderAnswersSuccessWithBothGone) {
  for (const auto& v : kVolumes) {
    SCOPED_TRACE(v.name);
    Home home;
    auto vol = FuseVolume::make(v.kind, v.options);
    if (!vol) continue;  // this kind alone, skipped or failed by make()
    const fs::path at = (*vol)->root() / "place";
    make_items(at);
    const auto guards = entries::guards_of({});
    for (const char* name : {"file", "folder"}) {
      SCOPED_TRACE(name);
      auto done = entries::delete_permanently((at / name).string(), guards);
      EXPECT_TRUE(done.has_value()) << done.error();
      EXPECT_FALSE(fs::exists(fs::symlink_status(at / name)));
    }
    EXPECT_EQ(ours_below((*vol)->root()), std::vector<std::string>{});
    entries::finish_interrupted_acts();
    EXPECT_EQ(ours_below((*vol)->root()), std::vector<std::string>{});
    EXPECT_EQ(home.journals(), std::vector<std::string>{});
  }
}

// The volume's trash, as the desktop names it.
fs::path volume_trash(const fs::path& root) { return root / (".Trash-" + std::to_string(::getuid())); }

// To the Trash and back: each move answers success with the item in the
// volume's trash (or, where the volume's trash is refused, refuses with the
// item where it was), and each restore brings it back.
TEST(FuseActs, AMoveToTheTrashAndItsRestoreEachDoWhatTheyAnswer) {
  for (const auto& v : kVolumes) {
    SCOPED_TRACE(v.name);
    Home home;
    auto vol = FuseVolume::make(v.kind, v.options);
    if (!vol) continue;  // this kind alone, skipped or failed by make()
    const fs::path root = (*vol)->root();
    const fs::path at = root / "place";
    make_items(at);
    const auto guards = entries::guards_of({});
    for (const char* name : {"file", "folder"}) {
      SCOPED_TRACE(name);
      auto moved = entries::move_to_trash((at / name).string(), guards);
      const fs::path item = volume_trash(root) / "files" / name;
      if (!moved) {
        // A trash this volume cannot keep for the user alone is refused,
        // and the item stays whole where it was.
        EXPECT_FALSE(v.has_trash) << moved.error();
        EXPECT_TRUE(fs::exists(at / name));
        EXPECT_EQ(ours_below(root), std::vector<std::string>{});
        continue;
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(at / name)));
      ASSERT_TRUE(fs::exists(fs::symlink_status(item)));
      EXPECT_EQ(ours_below(root), std::vector<std::string>{});
      trash::RestoreContext ctx;
      ctx.trashes = {{volume_trash(root), root, false}};
      ctx.home = (home.dir.path() / "home").string();
      ctx.now_seconds = 1700000000;
      auto back = trash::restore_item({item.string(), (at / name).string(), std::nullopt}, ctx);
      ASSERT_TRUE(back.has_value()) << back.error();
      EXPECT_EQ(back->dest, (at / name).string());
      EXPECT_TRUE(fs::exists(fs::symlink_status(at / name)));
      EXPECT_FALSE(fs::exists(fs::symlink_status(item)));
    }
    EXPECT_EQ(testsupport::slurp(at / "folder/sub/two"), "2");
    EXPECT_EQ(ours_below(root), std::vector<std::string>{});
    entries::finish_interrupted_acts();
    EXPECT_EQ(ours_below(root), std::vector<std::string>{});
    EXPECT_EQ(home.journals(), std::vector<std::string>{});
  }
}

// What a volume can do is the mounted volume's: a bindfs view that refuses
// every rename cannot take a folder in to the Trash, and the plain view
// mounted in its place at the same folder, in the same process, can.
TEST(FuseActs, AVolumeMountedWhereAnotherWasIsJudgedByWhatItCanDo) {
  Home home;
  auto vol = FuseVolume::make(FuseVolume::Kind::Bind, "--rename-deny");
  if (!vol) GTEST_SKIP() << vol.error();
  const fs::path root = (*vol)->root();
  make_items(root / "place");
  const auto guards = entries::guards_of({});
  const fs::path folder = root / "place/folder";
  auto refused = entries::move_to_trash(folder.string(), guards);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(fs::exists(folder / "sub/two"));
  ASSERT_TRUE((*vol)->remount("").has_value());
  auto moved = entries::move_to_trash(folder.string(), guards);
  EXPECT_TRUE(moved.has_value()) << moved.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_EQ(testsupport::slurp(volume_trash(root) / "files/folder/sub/two"), "2");
  EXPECT_EQ(ours_below(root), std::vector<std::string>{});
}

}  // namespace

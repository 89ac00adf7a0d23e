#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "engines/acts/entries.h"
#include "platform/act_journal.h"
#include "platform/mounts.h"
#include "platform/trash_places.h"
#include "support/fuse_volume.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(TrashPlaces, ReadsMountPointsAndSkipsPseudoFileSystems) {
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
      "24 22 8:2 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n"
      "25 22 0:5 / /dev rw - devtmpfs udev rw\n"
      "26 22 0:30 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
      "27 22 0:40 / /tmp rw - tmpfs tmpfs rw\n";
  EXPECT_EQ(platform::mount_points_from(platform::parse_mount_table(table)), (std::vector<std::string>{"/", "/media/My Disk", "/tmp"}));
}

TEST(TrashPlaces, UsesOnlyVolumeTrashesThatAreTheUsersOwn) {
  TempDir dir;
  const unsigned uid = 4242;
  const std::string id = std::to_string(uid);
  auto make = [&](const fs::path& p, mode_t mode, unsigned owner) {
    fs::create_directories(p);
    ASSERT_EQ(chmod(p.c_str(), mode), 0);
    ASSERT_EQ(lchown(p.c_str(), owner, owner), 0);
  };
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to other owners";
  // good: a sticky shared .Trash with the user's folder, and .Trash-UID.
  make(dir.path() / "good/.Trash", 01777, 0);
  make(dir.path() / "good/.Trash" / id, 0700, uid);
  make(dir.path() / "good/.Trash-4242", 0700, uid);
  // not sticky, and another owner's .Trash-UID.
  make(dir.path() / "bad/.Trash", 0777, 0);
  make(dir.path() / "bad/.Trash" / id, 0700, uid);
  make(dir.path() / "bad/.Trash-4242", 0700, 1000);
  // links in place of the folders.
  make(dir.path() / "elsewhere", 01777, 0);
  make(dir.path() / "elsewhere" / id, 0700, uid);
  fs::create_directories(dir.path() / "linked");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "linked/.Trash");
  fs::create_directory_symlink(dir.path() / "elsewhere" / id, dir.path() / "linked/.Trash-4242");

  auto places = platform::volume_trashes(
      {(dir.path() / "good").string(), (dir.path() / "bad").string(), (dir.path() / "linked").string()}, uid);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].base, dir.path() / "good/.Trash" / id);
  EXPECT_EQ(places[1].base, dir.path() / "good/.Trash-4242");
  EXPECT_EQ(places[0].top, dir.path() / "good");
}

// A volume's "$top/.Trash-$uid" that others may write (its files/ and info/
// the user's own): where the volume keeps modes it is refused, and left
// with the mode it had; where it cannot keep them (NTFS through FUSE shows
// every folder writable by all, whatever is asked), it is the trash the
// desktop uses, and so is it here.
TEST(TrashPlaces, ATrashWritableByOthersIsUsedOnlyWhereTheVolumeCannotKeepModes) {
  TempDir config;
  testsupport::ScopedEnv config_env("XDG_CONFIG_HOME", config.path().string());
  auto lay_out = [](const fs::path& top) {
    const fs::path base = top / (".Trash-" + std::to_string(::getuid()));
    fs::create_directories(base / "files");
    fs::create_directories(base / "info");
    (void)::chmod((base / "files").c_str(), 0700);
    (void)::chmod((base / "info").c_str(), 0700);
    (void)::chmod(base.c_str(), 0777);
    return platform::TrashPlace{base, top, false};
  };
  auto mode_of = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  {
    SCOPED_TRACE("a volume that keeps modes");
    TempDir dir;
    const auto place = lay_out(fs::canonical(dir.path()));
    ASSERT_EQ(mode_of(place.base), 0777u);
    auto trash = platform::open_trash(place, false);
    ASSERT_FALSE(trash.has_value());
    EXPECT_EQ(trash.error(), EPERM);
    EXPECT_EQ(mode_of(place.base), 0777u) << "the refused folder's mode was changed";
  }
  {
    SCOPED_TRACE("an NTFS volume through ntfs-3g");
    auto vol = testsupport::FuseVolume::make(testsupport::FuseVolume::Kind::Ntfs);
    if (!vol) GTEST_SKIP() << vol.error();
    const auto place = lay_out((*vol)->root());
    ASSERT_EQ(mode_of(place.base), 0777u);
    auto trash = platform::open_trash(place, true);
    EXPECT_TRUE(trash.has_value()) << "errno " << trash.error();
  }
}

// The probe of whether a volume keeps modes takes the write bits for
// others from a Trash folder for an instant. A process ended inside the
// probe leaves the folder as the probe made it; the next start gives its
// mode back.
TEST(TrashPlaces, AProbeOfModesEndedMidWayHasTheModeGivenBackByTheNextStart) {
  TempDir dir;
  const fs::path top = fs::canonical(dir.path());
  testsupport::ScopedEnv config_env("XDG_CONFIG_HOME", (top / "config").string());
  const fs::path base = top / (".Trash-" + std::to_string(::getuid()));
  fs::create_directories(base / "files");
  fs::create_directories(base / "info");
  ASSERT_EQ(::chmod(base.c_str(), 0777), 0);
  auto mode_of = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::set_act_point_hook([](std::string_view point) {
      if (point == "mode") ::_exit(9);
    });
    (void)platform::open_trash({base, top, false}, false);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9) << "the probe never ran";
  ASSERT_EQ(mode_of(base), 0755u) << "the probe did not take the write bits";
  entries::finish_interrupted_acts();
  EXPECT_EQ(mode_of(base), 0777u) << "the next start did not give the mode back";
  EXPECT_TRUE(fs::is_empty(top / "config/vantorel/acts"));
}

TEST(TrashPlaces, MakesTheHomeTrashPrivateWhenMissing) {
  TempDir dir;
  testsupport::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  auto files = platform::home_trash_files_dir();
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, dir.path() / "data/Trash/files");
  struct stat st {};
  ASSERT_EQ(stat((dir.path() / "data/Trash").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_directory(dir.path() / "data/Trash/info"));
}

}  // namespace

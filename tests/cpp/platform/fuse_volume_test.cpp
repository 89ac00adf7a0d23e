// The FUSE volumes the act tests run on are what those tests take them for:
// a volume of its own, where a rename with flags is refused, and (bindfs
// --force-user) where new entries show another owner than their maker.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "support/fuse_volume.h"

namespace {
using testsupport::FuseVolume;

TEST(FuseVolume, EachVolumeRefusesRenameFlagsAndIsAVolumeOfItsOwn) {
  for (const FuseVolume::Kind kind : {FuseVolume::Kind::Ntfs, FuseVolume::Kind::Bind}) {
    SCOPED_TRACE(testsupport::kind_name(kind));
    auto vol = FuseVolume::make(kind);
    if (!vol) GTEST_SKIP() << vol.error();
    const auto& root = (*vol)->root();
    struct stat top{}, up{};
    ASSERT_EQ(::stat(root.c_str(), &top), 0);
    ASSERT_EQ(::stat(root.parent_path().c_str(), &up), 0);
    EXPECT_NE(top.st_dev, up.st_dev);
    std::ofstream(root / "a") << "x";
    EXPECT_EQ(::renameat2(AT_FDCWD, (root / "a").c_str(), AT_FDCWD, (root / "b").c_str(), RENAME_NOREPLACE), -1);
    EXPECT_EQ(errno, EINVAL);
  }
}

TEST(FuseVolume, ABindfsForcedUserShowsNewEntriesUnderThatOwner) {
  auto vol = FuseVolume::make(FuseVolume::Kind::Bind, "--force-user=nobody");
  if (!vol) GTEST_SKIP() << vol.error();
  if (::geteuid() == 65534) GTEST_SKIP() << "this test runs as nobody itself";
  ASSERT_EQ(::mkdir(((*vol)->root() / "d").c_str(), 0700), 0);
  struct stat st{};
  ASSERT_EQ(::stat(((*vol)->root() / "d").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  ASSERT_EQ(::stat(((*vol)->backing() / "d").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

}  // namespace

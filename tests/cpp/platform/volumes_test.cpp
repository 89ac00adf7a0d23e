/*
 * Checks how mount table text becomes a list of volumes. Octal escapes are undone, lines are split
 * into fields, tables are parsed with bad lines left out, and mounts are filtered by source and
 * file system type. The closing tests take the whole path through read_volumes, with a table and a
 * label folder written to a temporary directory in place of the system's own.
 */
#include "platform/volumes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// An escape is a backslash and three octal digits. "\08e" fails on the 8 and "\04" at the end is a
// digit short, so both stay as written.
TEST(Mountinfo, UndoesOctalEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(/media/My\040Disk)", "/media/My Disk"},
      {R"(/mnt/tab\011here)", "/mnt/tab\there"},
      {R"(/mnt/line\012feed)", "/mnt/line\nfeed"},
      {R"(/mnt/back\134slash)", "/mnt/back\\slash"},
      {R"(/mnt/not\08escape)", R"(/mnt/not\08escape)"},
      {R"(/mnt/end\04)", R"(/mnt/end\04)"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(platform::unescape_mount_text(in), out);
  }
}

TEST(Mountinfo, ParsesFieldsAroundOptionalTags) {
  // The number of tags such as "master:1" varies, so the type and the source are found from the
  // lone "-" that ends them, not by a fixed position.
  auto line = platform::parse_mountinfo_line(
      R"(36 35 98:0 /mnt1 /mnt/a\040b rw,noatime master:1 shared:7 - ext3 /dev/root rw,errors=continue)");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->mount_point, "/mnt/a b");
  EXPECT_EQ(line->fs_type, "ext3");
  EXPECT_EQ(line->source, "/dev/root");
  // In turn: an empty line, one that stops before the options, one without a source after the
  // type, and one without the "-" separator.
  for (const char* bad : {"", "36 35 98:0 / /", "36 35 98:0 / /x rw - ext4", "36 35 98:0 / /x rw ext4 /dev/sda rw"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(platform::parse_mountinfo_line(bad));
  }
}

TEST(Mountinfo, GivesDevicesAndTheMountPointsBelowAFolder) {
  auto table = platform::parse_mount_table(
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "30 22 259:3 /x /home/u/tree/mnt rw - ext4 /dev/sda1 rw\n"
      "31 22 0:40 / /home/u/treetop rw - tmpfs tmpfs rw\n"
      "bad\n"
      "32 30 0:41 / /home/u/tree/mnt/deeper\\040one rw - tmpfs tmpfs rw\n");
  ASSERT_EQ(table.size(), 4u);
  // The major number sits in the upper 32 bits and the minor in the lower. "bad" takes no slot in
  // the table.
  EXPECT_EQ(table[1].device, (std::uint64_t{259} << 32) | 3);
  // "/home/u/treetop" starts with the same text but is not below the folder: a match has to end at
  // a path separator.
  EXPECT_EQ(platform::mount_points_below("/home/u/tree", table),
            (std::vector<std::string>{"/home/u/tree/mnt", "/home/u/tree/mnt/deeper one"}));
  EXPECT_EQ(platform::mount_points_below("/home/u/tree/", table).size(), 2u);
  EXPECT_TRUE(platform::mount_points_below("/home/u/tree/mnt/deeper one", table).empty());
  // Four rows parse, but the mount at "/" is the folder itself and does not count as below it.
  EXPECT_EQ(platform::mount_points_below("/", table).size(), 3u);
}

TEST(Mountinfo, CountsOnlyLocalBlockVolumes) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"/dev/sda1", "ext4", true},           {"/dev/nvme0n1p2", "btrfs", true},
      {"/dev/mapper/root", "xfs", true},     {"/dev/mmcblk0p1", "vfat", true},
      {"/dev/loop3", "ext4", false},         {"/dev/ram0", "ext2", false},
      {"/dev/zram0", "ext4", false},         {"/dev/sr0", "udf", false},
      {"/dev/sda2", "squashfs", false},      {"/dev/sdb", "iso9660", false},
      {"proc", "proc", false},               {"tmpfs", "tmpfs", false},
      {"server:/export", "nfs4", false},     {"//host/share", "cifs", false},
      {"/dev/", "ext4", false},              {"devdisk", "ext4", false},
  };
  for (const auto& [source, type, counts] : cases) {
    SCOPED_TRACE(source + " " + type);
    EXPECT_EQ(platform::is_local_volume_mount({0, "/m", type, source}), counts);
  }
}

TEST(Volumes, ReadsTableInOrderWithLabelsAndSizes) {
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "a b");
  fs::create_directories(dir.path() / "second");
  dir.write("afile", "x");
  fs::create_directories(dir.path() / "by-label");
  // The label is the link's name with \x20 read as a space. The link leads to /dev/null, the
  // source of row 6, which is how "second" gets its label.
  fs::create_symlink("/dev/null", dir.path() / "by-label" / "My\\x20Label");
  std::string root = dir.path().string();
  std::string escaped_ab = root + "/a\\040b";
  auto table = dir.write("mountinfo",
                         "1 0 8:1 / " + escaped_ab + " rw - ext4 /dev/sda1 rw\n"
                         "garbage line\n"
                         "2 0 0:5 / " + root + " rw - tmpfs tmpfs rw\n"
                         "3 0 7:0 / " + root + " rw - squashfs /dev/loop0 ro\n"
                         "4 0 8:2 / " + root + "/afile rw - ext4 /dev/sda2 rw\n"
                         "5 0 8:3 / " + root + "/missing rw - ext4 /dev/sda3 rw\n"
                         "6 0 1:3 / " + root + "/second rw - ext4 /dev/null rw\n");
  // Rows 1 and 6 remain. The others are a tmpfs, a squashfs on a loop device, a mount on a plain
  // file and a mount point that does not exist.
  auto volumes = platform::read_volumes({table, dir.path() / "by-label"});
  ASSERT_EQ(volumes.size(), 2u);
  auto expected_total = fs::space(dir.path()).capacity;
  EXPECT_EQ(volumes[0].path, root + "/a b");
  EXPECT_EQ(volumes[0].label, "");
  EXPECT_EQ(volumes[0].total, expected_total);
  EXPECT_GT(volumes[0].available, 0u);
  EXPECT_EQ(volumes[1].path, root + "/second");
  EXPECT_EQ(volumes[1].label, "My Label");
}

TEST(Volumes, UnreadableTableGivesNothing) {
  testsupport::TempDir dir;
  EXPECT_TRUE(platform::read_volumes({dir.path() / "absent", dir.path()}).empty());
}

}  // namespace

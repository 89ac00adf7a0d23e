/*
 * Builds a made-up sysfs tree from plain files and checks what the disk reader makes of it: which
 * entries count as disks, in what order, and with what identity, size, bus and temperature. The
 * reader is handed the fixture's block and dev folders, so results do not depend on the machine
 * running the tests. The expected rows are derived from the shared machine builder, so a change to
 * one needs the other. The health log is checked for its refusals, which need no real controller.
 */
#include "platform/disks.h"

#include <gtest/gtest.h>

#include "platform/sysfs_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(Disks, NaturalOrderComparesDigitRunsAsNumbers) {
  // The digits 2 and 10 compare as numbers, so nvme2n1 comes first, while letters keep plain
  // character order: sdaa before sdz. Where the numbers are equal, the longer zero-padded run goes
  // first, which keeps sd09 and sd9 distinct in a sort.
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"nvme2n1", "nvme10n1", true}, {"nvme10n1", "nvme2n1", false}, {"sda", "sdb", true},
      {"sdaa", "sdz", true},         {"vda", "vda", false},          {"mmcblk0", "nvme0n1", true},
      {"sd9", "sd09", false},        {"sd09", "sd9", true},
  };
  for (const auto& [a, b, less] : cases) {
    SCOPED_TRACE(a + " < " + b);
    EXPECT_EQ(platform::natural_less(a, b), less);
  }
}

// One entry of each kind the disk reader meets.
void build_machine(const testsupport::SysfsFixture& f) {
  // Sizes are counts of 512-byte sectors: 100 here is expected as 51,200 bytes. nvme10n1 is made
  // before nvme2n1 so that the creation order is not the expected one.
  f.entry("nvme10n1", 100);
  f.device("nvme10n1", "pci0/nvme/nvme10", "nvme");
  f.entry("nvme2n1", 200);
  auto nvme2 = f.device("nvme2n1", "pci0/nvme/nvme2", "nvme");
  f.file(nvme2 / "model", "Fast NVMe 1TB       \n");
  f.file(nvme2 / "serial", "  S5GXNF0N  \n");
  // Thousandths of a degree, cut and not rounded: 41850 gives 41.
  f.file(nvme2 / "hwmon" / "hwmon4" / "temp1_input", "41850\n");
  f.entry("sda", 300);
  auto sata = f.device("sda", "pci0/ata1/host0/target0:0:0/0:0:0:0", "scsi");
  // This vendor names the interface and not a maker, so the expected model leaves it out, unlike
  // SanDisk below.
  f.file(sata / "vendor", "ATA     \n");
  f.file(sata / "model", "WDC WD10EZEX    \n");
  // A four-byte header whose last byte, 0x0c, gives the length of the padded serial: 2 spaces, 9
  // characters and 1 space make 12. The explicit length of 4 keeps the header's zero bytes in the
  // string.
  f.file(sata / "vpd_pg80", std::string("\x00\x80\x00\x0c", 4) + "  WD-WCC123 ");
  f.file(sata / "hwmon3" / "temp1_input", "200000\n");  // out of range: no temperature
  f.entry("sdb", 400);
  auto usb = f.device("sdb", "pci0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0", "scsi");
  f.file(usb / "vendor", "SanDisk\n");
  f.file(usb / "model", "Ultra\n");
  // This serial lies in the block entry itself, not in the device folder as for nvme2n1.
  f.file(f.block() / "sdb" / "serial", "4C530001\n");
  f.entry("vda", 500);
  auto virtio = f.device("vda", "pci0/virtio1", "virtio");
  f.file(virtio / "vendor", "0x1af4\n");
  f.entry("mmcblk0", 600);
  auto mmc = f.device("mmcblk0", "platform/mmc_host/mmc0/mmc0:aaaa", "mmc");
  f.file(mmc / "type", "SD\n");
  f.entry("sr0", 700);
  f.device("sr0", "pci0/ata2/host1/target1:0:0/1:0:0:0", "scsi");
  f.entry("sdc", 800);
  f.device("sdc", "pci0/ata3/host2/target2:0:0/2:0:0:0", "scsi");
  // Has a device like a real disk, so this flag is what keeps sdc out of the list.
  f.file(f.block() / "sdc" / "hidden", "1\n");
  for (const char* virtual_dev : {"loop0", "zram0", "dm-0"}) f.entry(virtual_dev, 900);
}

TEST(Disks, ListsRealDisksInOrderWithIdentity) {
  testsupport::SysfsFixture f;
  build_machine(f);
  auto disks = platform::read_disks({f.block(), f.dev()});
  struct Row {
    std::string name, model, serial;
    std::uint64_t capacity;
    int bus;
    std::optional<int> temp;
    std::string controller;
  };
  const std::vector<Row> expected = {
      {"mmcblk0", "", "", 600 * 512, platform::kBusSd, std::nullopt, ""},
      {"nvme2n1", "Fast NVMe 1TB", "S5GXNF0N", 200 * 512, platform::kBusNvme, 41, "nvme2"},
      {"nvme10n1", "", "", 100 * 512, platform::kBusNvme, std::nullopt, "nvme10"},
      {"sda", "WDC WD10EZEX", "WD-WCC123", 300 * 512, platform::kBusSata, std::nullopt, ""},
      {"sdb", "SanDisk Ultra", "4C530001", 400 * 512, platform::kBusUsb, std::nullopt, ""},
      {"vda", "", "", 500 * 512, platform::kBusUnknown, std::nullopt, ""},
  };
  // Stops the test on a wrong count, as the loop below indexes disks by the expected rows.
  ASSERT_EQ(disks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(disks[i].name, expected[i].name);
    EXPECT_EQ(disks[i].model, expected[i].model);
    EXPECT_EQ(disks[i].serial, expected[i].serial);
    EXPECT_EQ(disks[i].capacity, expected[i].capacity);
    EXPECT_EQ(disks[i].bus_type, expected[i].bus);
    EXPECT_EQ(disks[i].temperature_c, expected[i].temp);
    EXPECT_EQ(disks[i].nvme_controller, expected[i].controller);
  }
}

TEST(Disks, EmptyOrMissingTreeGivesNoDisks) {
  testsupport::SysfsFixture f;
  EXPECT_TRUE(platform::read_disks({f.block(), f.dev()}).empty());
  fs::create_directories(f.block());
  EXPECT_TRUE(platform::read_disks({f.block(), f.dev()}).empty());
}

TEST(Disks, HealthLogNeedsTheControllersCharacterDevice) {
  testsupport::SysfsFixture f;
  // The file exists and can be opened, so the refusal has to come from a check of its type.
  f.file(f.dev() / "nvme0", "not a device");
  auto plain_file = platform::read_nvme_health_log({f.block(), f.dev()}, "nvme0");
  ASSERT_FALSE(plain_file);
  EXPECT_EQ(plain_file.error(), "not a character device");
  auto missing = platform::read_nvme_health_log({f.block(), f.dev()}, "nvme1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // A name without a number, two with path parts and one of another kind of device. Just the
  // refusal is checked, not its text.
  for (const char* bad : {"nvme", "nvme0/../x", "../nvme0", "sda"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(platform::read_nvme_health_log({f.block(), f.dev()}, bad));
  }
}

}  // namespace

/*
 * Checks how an NVMe log page becomes a drive health record with a score, a status, a temperature
 * and attribute rows. Most tests build a raw page with log_page, decode it with
 * parse_nvme_health_log and pass the result to build_drive_health with a disk from nvme_disk. The
 * disk brings the sensor temperature and the page brings the composite one, so tests choose both
 * to see which wins. The last tests cover the lookups for bus names and disk numbers.
 */
#include "cmds/drives_cmds.h"
#include "engines/drives/health.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using drives::NvmeHealth;

// Writes the lowest byte first: 338 is 0x0152, so two bytes at offset 1 become 0x52, 0x01. The
// caller must keep offset + bytes within the page, as nothing here checks it.
void put_le(platform::NvmeLogPage& page, std::size_t offset, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) page[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A log page as the drive sends it; the high halves of the counters are set
// to show they are not read.
platform::NvmeLogPage log_page(std::uint8_t warning, std::uint16_t kelvin, std::uint8_t spare, std::uint8_t used,
                               std::uint64_t media_errors) {
  // Zero-filled, so fields not set below read as 0.
  platform::NvmeLogPage page{};
  page[0] = warning;
  put_le(page, 1, kelvin, 2);
  page[3] = spare;
  page[5] = used;
  // Each counter takes 16 bytes from its offset: the low 8 carry the value, the high 8 the filler.
  // The values differ from one another so that a read from the wrong offset shows up in the parse
  // test.
  const std::pair<std::size_t, std::uint64_t> counters[] = {{32, 1001}, {48, 2002}, {112, 33}, {128, 4400},
                                                            {144, 5},   {160, media_errors}, {176, 7}};
  for (const auto& [offset, value] : counters) {
    put_le(page, offset, value, 8);
    put_le(page, offset + 8, 0xFFFF, 8);
  }
  return page;
}

// With no sensor given, a temperature in the result can come only from the log page.
platform::DiskInfo nvme_disk(std::optional<int> sensor = std::nullopt) {
  return {"nvme0n1", "Fast NVMe", "S1", 512000, platform::kBusNvme, sensor, "nvme0"};
}

TEST(DriveHealth, ParsesTheLogPage) {
  auto n = drives::parse_nvme_health_log(log_page(1, 338, 97, 95, 3));
  EXPECT_EQ(n.critical_warning, 1);
  EXPECT_EQ(n.composite_temperature, 338);
  EXPECT_EQ(n.available_spare, 97);
  EXPECT_EQ(n.percentage_used, 95);
  EXPECT_EQ(n.data_units_read, 1001u);
  EXPECT_EQ(n.data_units_written, 2002u);
  EXPECT_EQ(n.power_cycles, 33u);
  EXPECT_EQ(n.power_on_hours, 4400u);
  EXPECT_EQ(n.unsafe_shutdowns, 5u);
  EXPECT_EQ(n.media_errors, 3u);
  EXPECT_EQ(n.error_log_entries, 7u);
}

TEST(DriveHealth, ScoresNvmeDrives) {
  struct Case {
    const char* what;
    std::uint8_t warning;
    std::uint16_t kelvin;
    std::uint8_t used;
    std::uint64_t errors;
    std::uint64_t score;
    const char* status;
    int health;
  };
  // Kelvin less 273 gives Celsius, so 313 is 40 C and costs nothing. Deductions add up: one media
  // error alone costs 15 (score 85), and with a warning the score is 65, so the warning takes
  // another 20. The first case loses more than 100 and must stop at 0, since the score is
  // unsigned. The health flag follows the warning byte, not the score: "used 91" has 60 and flag
  // 0, while "warning and errors" has 65 and flag 1.
  const Case cases[] = {
      {"worn, hot, failing", 1, 338, 95, 3, 0, "Critical", 1},
      {"healthy at 40", 0, 313, 2, 0, 100, "Healthy", 0},
      {"used exactly 90", 0, 313, 90, 0, 80, "Warning", 0},
      {"used 91", 0, 313, 91, 0, 60, "Warning", 0},
      {"used 76", 0, 313, 76, 0, 80, "Warning", 0},
      {"used 51", 0, 313, 51, 0, 92, "Healthy", 0},
      {"used 50", 0, 313, 50, 0, 100, "Healthy", 0},
      {"45 degrees", 0, 318, 0, 0, 96, "Healthy", 0},
      {"44 degrees", 0, 317, 0, 0, 100, "Healthy", 0},
      {"50 degrees", 0, 323, 0, 0, 90, "Healthy", 0},
      {"60 degrees", 0, 333, 0, 0, 70, "Warning", 0},
      {"media errors", 0, 313, 0, 1, 85, "Healthy", 0},
      {"warning and errors", 2, 313, 0, 1, 65, "Warning", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto n = drives::parse_nvme_health_log(log_page(c.warning, c.kelvin, 100, c.used, c.errors));
    auto h = drives::build_drive_health("0", nvme_disk(), n);
    EXPECT_EQ(h.score, c.score);
    EXPECT_EQ(h.status, c.status);
    EXPECT_EQ(h.health, c.health);
  }
}

TEST(DriveHealth, StatusBoundaries) {
  // 85 is the lowest Healthy score and 55 the lowest Warning score; the value just below each one
  // falls to the next status.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {100, "Healthy"}, {85, "Healthy"}, {84, "Warning"}, {55, "Warning"}, {54, "Critical"}, {0, "Critical"}};
  for (const auto& [score, status] : cases) {
    SCOPED_TRACE(score);
    EXPECT_EQ(drives::health_status(score), status);
  }
}

TEST(DriveHealth, NvmeRowsInOrderWithStatuses) {
  auto n = drives::parse_nvme_health_log(log_page(1, 338, 97, 95, 3));
  // The sensor says 30 while the page says 338 K, which is 65 C, so the temperature checks below
  // can tell which source was used.
  auto h = drives::build_drive_health("0", nvme_disk(30), n);
  struct Row {
    const char* id;
    const char* name;
    std::optional<std::uint64_t> current;
    const char* raw;
    const char* status;
  };
  // Row status is judged apart from the score: 65 C is hot enough to cost points, yet its row
  // stays OK. There is no row 04, so a row's position cannot be worked out from its id.
  const Row expected[] = {
      {"01", "Critical Warning", 1, "1", "FAIL"},      {"02", "Temperature", 65, "65 C", "OK"},
      {"03", "Available Spare", 97, "97", "OK"},       {"05", "Percentage Used", 95, "95%", "WARN"},
      {"06", "Data Units Read", 1001, "1001", "OK"},   {"07", "Data Units Written", 2002, "2002", "OK"},
      {"0b", "Power Cycles", 33, "33", "OK"},          {"0c", "Power On Hours", 4400, "4400", "OK"},
      {"0d", "Unsafe Shutdowns", 5, "5", "OK"},        {"0e", "Media Errors", 3, "3", "WARN"},
      {"0f", "Num Err Log Entries", 7, "7", "OK"},
  };
  // Stops the test on a wrong count, because the loop would index past the end if rows were
  // lacking.
  ASSERT_EQ(h.attributes.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(h.attributes[i].id, expected[i].id);
    EXPECT_EQ(h.attributes[i].name, expected[i].name);
    EXPECT_EQ(h.attributes[i].current, expected[i].current);
    EXPECT_EQ(h.attributes[i].raw, expected[i].raw);
    EXPECT_EQ(h.attributes[i].status, expected[i].status);
  }
  EXPECT_EQ(h.temperature_c, 65.0) << "the composite temperature replaces the sensor's";
}

TEST(DriveHealth, TemperatureSources) {
  struct Case {
    const char* what;
    std::optional<int> sensor;
    std::optional<std::uint16_t> kelvin;  // none: the log page was not read
    std::optional<double> temp;
    std::optional<std::uint64_t> current;
    const char* raw;
  };
  // A composite of 0 counts as no reading, so the sensor's 38 stays. 200 K gives 200 - 273 = -73
  // C: the temperature and the raw text keep the sign, but the row's current value is unsigned and
  // is held at 0.
  const Case cases[] = {
      {"composite 0 keeps the sensor", 38, 0, 38.0, 38, "38 C"},
      {"composite 200 is below zero", 38, 200, -73.0, 0, "-73 C"},
      {"no sensor, no composite", std::nullopt, 0, std::nullopt, std::nullopt, "n/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The dereference needs a kelvin value, which each case above sets.
    auto h = drives::build_drive_health("0", nvme_disk(c.sensor),
                                        drives::parse_nvme_health_log(log_page(0, *c.kelvin, 100, 0, 0)));
    EXPECT_EQ(h.temperature_c, c.temp);
    // Index 1 is the temperature row, second after the critical warning.
    EXPECT_EQ(h.attributes.at(1).current, c.current);
    EXPECT_EQ(h.attributes.at(1).raw, c.raw);
  }
}

// Without readings a disk gets no score, no status and no placeholder rows,
// only the reason: not an NVMe disk, or its log page needs administrator
// rights, or it could not be read. A sensor's temperature stays.
TEST(DriveHealth, NoReadingsNoScoreButTheReason) {
  platform::DiskInfo sata{"sda", "WDC", "W1", 1000, platform::kBusSata, 52, ""};
  // The reason is drawn from the bus type and the error text: os errors 13 and 1 both mean missing
  // rights, while 25 is a plain failure to read. The SATA disk has no error text, so its reason
  // must come from the bus type.
  struct Case {
    platform::DiskInfo disk;
    std::string read_error;
    std::string reason;
  } cases[] = {
      {sata, "", "not_nvme"},
      {nvme_disk(40), "Permission denied (os error 13)", "needs_admin"},
      {nvme_disk(40), "Operation not permitted (os error 1)", "needs_admin"},
      {nvme_disk(40), "Inappropriate ioctl for device (os error 25)", "unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason + " " + c.read_error);
    auto h = drives::build_drive_health("2", c.disk, std::nullopt, c.read_error);
    EXPECT_EQ(h.no_readings, c.reason);
    EXPECT_TRUE(h.status.empty());
    EXPECT_TRUE(h.attributes.empty());
    EXPECT_FALSE(h.nvme);
    auto record = cmds::drive_health_json(h);
    // Null rather than 0, because a score of 0 would stand for a Critical drive.
    EXPECT_TRUE(record["score"].is_null());
    EXPECT_TRUE(record["status"].is_null());
    EXPECT_EQ(record["no_readings"], c.reason);
    EXPECT_EQ(record["temperature_c"], c.disk.bus_type == platform::kBusSata ? 52.0 : 40.0);
  }
}

TEST(DriveHealth, BusNames) {
  // Codes in the gaps and on both sides of the known range, negative ones included, must give
  // "Unknown".
  const std::pair<long long, const char*> cases[] = {
      {3, "ATA"}, {7, "USB"},  {8, "RAID"}, {9, "iSCSI"},    {10, "SAS"},     {11, "SATA"},   {12, "SD"},
      {13, "MMC"}, {17, "NVMe"}, {18, "SCM"}, {0, "Unknown"}, {1, "Unknown"}, {16, "Unknown"}, {19, "Unknown"},
      {-1, "Unknown"}};
  for (const auto& [code, name] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(drives::bus_type_name(code), name);
  }
}

TEST(DriveHealth, NativeIdsAreDiskNumbersOnly) {
  // Stricter than the CIM check: only the plain decimal form of 0 to 31 gives a number. "007" and
  // "+1" qualify there but not here, so one disk number has one spelling.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"0", 0},  {"9", 9},  {"31", 31}, {"32", std::nullopt}, {"007", std::nullopt}, {"00", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"+1", std::nullopt}, {"-1", std::nullopt},
      {"abc", std::nullopt}, {"", std::nullopt}, {"0/../x", std::nullopt}, {"123", std::nullopt}};
  for (const auto& [id, number] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(drives::native_disk_number(id), number);
  }
}

}  // namespace

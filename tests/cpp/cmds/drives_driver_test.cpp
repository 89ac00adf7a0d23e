// The drive commands through the headless driver on this machine's own
// volumes and disks, with exact reply bytes where the machine allows.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cmds/fake_powershell.h"
#include "platform/disks.h"
#include "support/driver_pipe.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A rejected request has "reject" in place of "reply", so at() throws and the test fails here
// instead of comparing against null.
json reply_of(const std::string& line) {
  json parsed = json::parse(line);
  return parsed.at("reply");
}

TEST(DrivesDriver, VolumeListHoldsTheRootWithItsSize) {
  testsupport::TempDir config;
  auto run = testsupport::run_driver({R"({"id":1,"cmd":"list_drives","args":{"ignored":1}})",
                                      R"({"id":2,"cmd":"get_volume_stats","args":{}})"},
                                     config.path());
  ASSERT_EQ(run.lines.size(), 2u);
  json drives = reply_of(run.lines[0]);
  ASSERT_EQ(drives.at("success"), true);
  // Free space moves between the two calls; the volumes and their sizes do not.
  json stats = reply_of(run.lines[1]).at("data");
  // Rows are paired by index below, so a different count has to end the test first.
  ASSERT_EQ(stats.size(), drives.at("data").size());
  for (std::size_t i = 0; i < stats.size(); ++i) {
    EXPECT_EQ(stats[i].at("path"), drives["data"][i].at("path"));
    EXPECT_EQ(stats[i].at("total"), drives["data"][i].at("total"));
  }
  // Points into drives, which therefore has to stay alive and unchanged while root is used.
  const json* root = nullptr;
  for (const auto& row : drives.at("data"))
    if (row.at("path") == "/") root = &row;
  // The skip returns from the test, so the lines below never dereference a null root.
  if (!root) GTEST_SKIP() << "the root here is not a local block volume (container overlay)";
  auto space = fs::space("/");
  EXPECT_EQ(root->at("total"), space.capacity);
  EXPECT_EQ(root->at("total_bytes"), space.capacity);
  EXPECT_EQ(root->at("type"), "local");
  // All three numbers come from one row, so free space that changes while the test runs cannot
  // upset the sum. They are read as 64-bit integers because json values cannot be subtracted.
  EXPECT_EQ(root->at("used_bytes"), root->at("total_bytes").get<std::uint64_t>() - root->at("free_bytes").get<std::uint64_t>());
  // nlohmann::json keeps object keys sorted, so this pins the set of names and not the order they
  // were sent in. A key added to the row fails here.
  std::vector<std::string> keys;
  for (const auto& [k, v] : root->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"free", "free_bytes", "name", "path", "percentFull", "total", "total_bytes",
                                            "type", "usage_pct", "used", "used_bytes"}));
}

TEST(DrivesDriver, DiskListMatchesSysBlock) {
  testsupport::TempDir config;
  // This process reads the disks with the platform's own reader and expects the driver to list
  // them in the same order; the sizes are checked apart from it, against the kernel's files.
  auto disks = platform::read_disks();
  if (disks.empty()) GTEST_SKIP() << "no disk under /sys/block here";
  auto run = testsupport::run_driver({R"({"id":1,"cmd":"list_disks"})"}, config.path());
  ASSERT_EQ(run.lines.size(), 1u);
  json rows = reply_of(run.lines[0]).at("data");
  // The list stops at 32 rows, so its ids run from 0 to 31.
  ASSERT_EQ(rows.size(), std::min<std::size_t>(disks.size(), 32));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(disks[i].name);
    std::ifstream size_file("/sys/block/" + disks[i].name + "/size");
    std::uint64_t sectors = 0;
    size_file >> sectors;
    EXPECT_EQ(rows[i].at("id"), i);
    // The kernel gives this size in 512-byte units whatever the disk's own block size: 1000
    // sectors make 512000 bytes.
    EXPECT_EQ(rows[i].at("size"), sectors * 512);
  }
}

// A virtio disk has no health readings: no score, no status, no rows.
TEST(DrivesDriver, VirtioDiskHasNoScore) {
  auto disks = platform::read_disks();
  // The empty check comes first so that disks[0] exists. rfind with position 0 matches only at the
  // start, which makes it a prefix test.
  if (disks.empty() || disks[0].name.rfind("vd", 0) != 0) GTEST_SKIP() << "disk 0 here is not a virtio disk";
  testsupport::TempDir config;
  auto run = testsupport::run_driver({R"({"id":1,"cmd":"get_smart_status","args":{"deviceId":"0"}})"}, config.path());
  ASSERT_EQ(run.lines.size(), 1u);
  json record = reply_of(run.lines[0]).at("data");
  EXPECT_EQ(record.at("source"), "native");
  EXPECT_EQ(record.at("interface"), "Unknown");
  EXPECT_TRUE(record.at("score").is_null());
  EXPECT_TRUE(record.at("status").is_null());
  EXPECT_EQ(record.at("no_readings"), "not_nvme");
  EXPECT_EQ(record.at("capacity"), disks[0].capacity);
  EXPECT_EQ(record.at("serial"), disks[0].serial);
  EXPECT_TRUE(record.at("attributes").empty());
}

TEST(DrivesDriver, SmartStatusArgumentsAndCimFallback) {
  testsupport::TempDir config;
  // The fake has to be in place before run_driver, since the driver is a child process that looks
  // for PowerShell while it runs, and it must last until calls() is read.
  testsupport::FakePowerShell ps(R"({"DeviceId":"31","FriendlyName":"Far Disk","HealthStatus":1,"BusType":11})");
  auto run = testsupport::run_driver(
      {R"({"id":1,"cmd":"get_smart_status","args":{}})", R"({"id":2,"cmd":"get_smart_status","args":{"deviceId":3}})",
       R"({"id":3,"cmd":"get_smart_status","args":{"deviceId":"0/../x"}})",
       R"({"id":4,"cmd":"get_smart_status","args":{"deviceId":"+31"}})"},
      config.path());
  // Puts the answers in request order whatever order they came in. Sorting as text works while ids
  // have one digit; an id of 10 would land before 2.
  std::sort(run.lines.begin(), run.lines.end());
  ASSERT_EQ(run.lines.size(), 4u);
  EXPECT_EQ(run.lines[0],
            R"({"id":1,"reject":"invalid args `deviceId` for command `get_smart_status`: command get_smart_status missing required key deviceId"})");
  // Only the first 68 characters are compared, up to the middle of the command's name, so the
  // wording about the wrong type stays open.
  EXPECT_EQ(run.lines[1].substr(0, 68), R"({"id":2,"reject":"invalid args `deviceId` for command `get_smart_sta)");
  // A malformed id is still a string, so it passes the argument check and the command itself
  // answers with a failure instead of a rejection.
  EXPECT_EQ(run.lines[2],
            R"j({"id":3,"reply":{"success":false,"error":"S.M.A.R.T. data not available (need admin rights to open the physical drive)"}})j");
  json wmi = reply_of(run.lines[3]).at("data");
  EXPECT_EQ(wmi.at("source"), "wmi");
  // HealthStatus 1 gives the score 55 and "Warning"; BusType 11 gives "SATA" below.
  EXPECT_EQ(wmi.at("score"), 55);
  EXPECT_EQ(wmi.at("status"), "Warning");
  EXPECT_EQ(wmi.at("interface"), "SATA");
  EXPECT_EQ(wmi.at("friendly_name"), "Far Disk");
  EXPECT_EQ(wmi.at("device_id"), "+31");
  std::string calls = ps.calls();
  // The closing quote is part of the search, so a longer id such as +310 would not match.
  EXPECT_NE(calls.find("DeviceId = +31\""), std::string::npos) << calls;
  EXPECT_EQ(calls.find("0/../x"), std::string::npos) << "a bad id never reaches PowerShell";
}

}  // namespace

/*
 * Checks the disk list and the drive health report inside the test process, mostly by comparing
 * whole reply texts. A sysfs fixture plays the machine's disks and a fake PowerShell answers the
 * CIM query; the calls it records show which source was asked. Both commands look at the fixture's
 * disks first. The list turns to PowerShell when no disk is found, the report when its id is well
 * formed but names no listed disk. The values therefore come from sysfs, an NVMe log page or CIM
 * JSON, and each source has its own record shape.
 */
#include "cmds/drives_cmds.h"

#include <gtest/gtest.h>

#include "cmds/fake_powershell.h"
#include "engines/drives/cim.h"
#include "platform/sysfs_fixture.h"

namespace {

using nlohmann::json;

// The j delimiter is needed because the text holds a closing parenthesis followed by a quote,
// which would end a plain raw string early.
constexpr const char* kUnavailable =
    R"j({"success":false,"error":"S.M.A.R.T. data not available (need admin rights to open the physical drive)"})j";

std::string reply_text(const ipc::CommandReply& r) { return ipc::serialize_command_reply(r); }

// Sizes are given in 512-byte sectors: 1000 comes back as 512000 bytes and 2000 as 1024000. sda is
// made first yet gets id 1 in the replies, so ids do not follow the order of creation.
platform::DiskSources two_disks(const testsupport::SysfsFixture& f) {
  f.entry("sda", 1000);
  auto sata = f.device("sda", "pci0/ata1/host0/target0:0:0/0:0:0:0", "scsi");
  f.file(sata / "vendor", "ATA\n");
  f.file(sata / "model", "WDC WD10\n");
  f.file(sata / "serial", "WD-1\n");
  f.entry("nvme0n1", 2000);
  f.device("nvme0n1", "pci0/nvme/nvme0", "nvme");  // no model; its log page cannot be read here
  return {f.block(), f.dev()};
}

// Neither disk has health readings here (a SATA disk has none, the NVMe
// disk's log page cannot be read): their "health" is the Unknown code (5) of
// the disk health codes, never 0, which says Healthy.
TEST(ListDisks, ProbeRowsFromTheDiskList) {
  testsupport::SysfsFixture f;
  testsupport::FakePowerShell ps("[]");
  auto reply = cmds::list_physical_disks(two_disks(f));
  // The NVMe disk has no model, so its name is built from its id, "Disk 0"; the SATA disk is named
  // by its model, without the newline its file ends in.
  EXPECT_EQ(reply_text(reply),
            R"({"success":true,"data":[)"
            R"({"bus_type":"NVMe","firmware":"","health":5,"id":0,"media_type":4,"model":"","name":"Disk 0",)"
            R"("operational_status":"OK","serial":"","size":1024000,"spindle_speed":0},)"
            R"({"bus_type":"SATA","firmware":"","health":5,"id":1,"media_type":-1,"model":"WDC WD10","name":"WDC WD10",)"
            R"("operational_status":"OK","serial":"WD-1","size":512000,"spindle_speed":0}]})");
  EXPECT_EQ(ps.calls(), "") << "PowerShell never runs while a disk is listed";
}

TEST(ListDisks, FallsBackToTheCimQuery) {
  testsupport::SysfsFixture f;
  // Pairs of PowerShell output and expected rows. An integer DeviceId becomes text (2 gives "2"),
  // while 1.5 and the bare 7, which is no object, give a row with id "0" and nulls. A lone object
  // counts as a list of one; text that does not parse gives no rows.
  const std::pair<std::string, std::string> cases[] = {
      {R"([{"DeviceId":"1","FriendlyName":"Disk A","MediaType":4,"HealthStatus":0,"Size":100,"BusType":17},)"
       R"({"DeviceId":2,"Model":"M"},7,{"DeviceId":1.5}])",
       R"([{"bus":17,"firmware":null,"health":0,"id":"1","media_type":4,"model":null,"name":"Disk A","serial":null,"size":100},)"
       R"({"bus":null,"firmware":null,"health":null,"id":"2","media_type":null,"model":"M","name":null,"serial":null,"size":null},)"
       R"({"bus":null,"firmware":null,"health":null,"id":"0","media_type":null,"model":null,"name":null,"serial":null,"size":null},)"
       R"({"bus":null,"firmware":null,"health":null,"id":"0","media_type":null,"model":null,"name":null,"serial":null,"size":null}])"},
      {R"( {"DeviceId":-3} )",
       R"([{"bus":null,"firmware":null,"health":null,"id":"-3","media_type":null,"model":null,"name":null,"serial":null,"size":null}])"},
      {"[]\r\n", "[]"},
      {"not json", "[]"},
  };
  for (const auto& [output, rows] : cases) {
    SCOPED_TRACE(output);
    testsupport::FakePowerShell ps(output);
    EXPECT_EQ(reply_text(cmds::list_physical_disks({f.block(), f.dev()})), R"({"success":true,"data":)" + rows + "}");
    // The fake records one argument per line and closes a call with "--", so equality also proves
    // that PowerShell ran exactly once for this case.
    EXPECT_EQ(ps.calls(), "-NoProfile\n-NonInteractive\n-ExecutionPolicy\nBypass\n-Command\n" +
                              std::string(drives::kCimDiskListScript) + "\n--\n");
  }
  // The output is a valid row, but the exit status of 1 makes the command drop it.
  testsupport::FakePowerShell failing(R"([{"DeviceId":"1"}])", 1);
  EXPECT_EQ(reply_text(cmds::list_physical_disks({f.block(), f.dev()})), R"({"success":true,"data":[]})");
}

TEST(ListDisks, WithoutPowerShellTheListIsEmpty) {
  testsupport::SysfsFixture f;
  // PATH names only a fixture folder, so there is no PowerShell to start; the list still succeeds,
  // with no rows.
  testsupport::ScopedEnv path("PATH", f.dev().string());
  EXPECT_EQ(reply_text(cmds::list_physical_disks({f.block(), f.dev()})), R"({"success":true,"data":[]})");
}

TEST(SmartStatus, NativeRecordOfAListedDisk) {
  testsupport::SysfsFixture f;
  testsupport::FakePowerShell ps("{}");
  auto sources = two_disks(f);
  // The field no_readings says why the values are null: "not_nvme" for this disk, "unreadable" for
  // the NVMe disk below.
  EXPECT_EQ(reply_text(cmds::drive_health_report("1", sources)),
            R"({"success":true,"data":{"attributes":[],)"
            R"("available_spare":null,"capacity":512000,"device_id":"1","firmware":"","friendly_name":"WDC WD10",)"
            R"("health":0,"interface":"SATA","media_errors":null,"media_type":-1,"model":"WDC WD10","no_readings":"not_nvme",)"
            R"("percentage_used":null,"power_cycles":null,"power_on_hours":0,"read_errors_uncorrected":0,)"
            R"("score":null,"serial":"WD-1","source":"native","status":null,"temperature_c":null,"wear":null,)"
            R"("write_errors_uncorrected":0}})");
  // An NVMe disk whose log page cannot be read: no values, no rows, no score.
  EXPECT_EQ(reply_text(cmds::drive_health_report("0", sources)),
            R"({"success":true,"data":{"attributes":[],"available_spare":null,"capacity":1024000,"device_id":"0",)"
            R"("firmware":"","friendly_name":"","health":0,"interface":"NVMe","media_errors":null,"media_type":4,)"
            R"("model":"","no_readings":"unreadable","percentage_used":null,"power_cycles":null,"power_on_hours":0,"read_errors_uncorrected":0,)"
            R"("score":null,"serial":"","source":"nvme","status":null,"temperature_c":null,"wear":null,)"
            R"("write_errors_uncorrected":0}})");
  // A listed disk is answered from its own sources alone: even the unreadable log page does not
  // lead to a CIM query.
  EXPECT_EQ(ps.calls(), "");
}

TEST(SmartStatus, NvmeValuesInTheRecord) {
  // The page starts zeroed, so counters not set below, such as the media errors, read as 0.
  // Multi-byte values are little-endian, which is why setting the lowest byte is enough for 12
  // power cycles and 30 hours.
  platform::NvmeLogPage page{};
  page[0] = 0;
  // Low byte first: 0x39 + 0x01 * 256 = 57 + 256 = 313, and 313 - 273 gives the 40 C expected
  // below.
  page[1] = 0x39;  // 313 K
  page[2] = 0x01;
  page[3] = 100;
  page[5] = 2;
  page[112] = 12;
  page[128] = 30;
  platform::DiskInfo disk{"nvme0n1", "Fast", "S", 4096, platform::kBusNvme, std::nullopt, "nvme0"};
  auto record = cmds::drive_health_json(drives::build_drive_health("0", disk, drives::parse_nvme_health_log(page)));
  EXPECT_EQ(record["temperature_c"], 40.0);
  EXPECT_EQ(record["wear"], 2.0);
  EXPECT_EQ(record["percentage_used"], 2);
  EXPECT_EQ(record["power_cycles"], 12);
  EXPECT_EQ(record["power_on_hours"], 30);
  EXPECT_EQ(record["available_spare"], 100);
  EXPECT_EQ(record["media_errors"], 0);
  EXPECT_EQ(record["read_errors_uncorrected"], 0);
  EXPECT_EQ(record["score"], 100);
  EXPECT_EQ(record["attributes"].size(), 11u);
  // Rows are checked by position, so a row inserted before the temperature or the percentage
  // breaks these two lines.
  EXPECT_EQ(record["attributes"][1]["raw"], "40 C");
  EXPECT_EQ(record["attributes"][3]["raw"], "2%");
}

TEST(SmartStatus, BadIdsNeverStartPowerShell) {
  testsupport::SysfsFixture f;
  auto sources = two_disks(f);
  testsupport::FakePowerShell ps(R"({"DeviceId":"1","HealthStatus":0})");
  // Ids run from 0 to 31, so 32 is the first one too high. Blanks, a lone sign and an exponent are
  // refused too, though a leading plus or zeros before digits pass, as "+31" and "007" show in the
  // tests below.
  for (const char* id : {"32", "-1", " 1", "abc", "0/../x", "", "+", "2 ", "1e1"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(reply_text(cmds::drive_health_report(id, sources)), kUnavailable);
  }
  EXPECT_EQ(ps.calls(), "");
}

TEST(SmartStatus, CimRecordWhenTheDiskIsNotListed) {
  testsupport::SysfsFixture f;
  const std::string object =
      R"({"DeviceId":"1","FriendlyName":"Disk A","MediaType":4,"HealthStatus":%,"BusType":17,"Size":512110190592,"SerialNumber":7})";
  // The first text replaces the % in the object. Only the integer 0 counts as healthy and scores
  // 100; 1, 0.0 and the string "0" all give Warning with 55. The numeric serial 7 stays a number.
  const std::pair<std::string, std::string> cases[] = {{"0", R"("score":100,"serial":7,"source":"wmi","status":"Healthy")"},
                                                       {"1", R"("score":55,"serial":7,"source":"wmi","status":"Warning")"},
                                                       {"0.0", R"("score":55,"serial":7,"source":"wmi","status":"Warning")"},
                                                       {"\"0\"", R"("score":55,"serial":7,"source":"wmi","status":"Warning")"}};
  for (const auto& [health, tail] : cases) {
    SCOPED_TRACE(health);
    std::string output = object;
    output.replace(output.find('%'), 1, health);
    testsupport::FakePowerShell ps(output + "\n");
    EXPECT_EQ(reply_text(cmds::drive_health_report("+31", {f.block(), f.dev()})),
              R"({"success":true,"data":{"attributes":[],"available_spare":null,"capacity":512110190592,)"
              R"("device_id":"+31","firmware":null,"friendly_name":"Disk A","health":0,"interface":"NVMe",)"
              R"("media_errors":null,"media_type":4,"model":null,"percentage_used":null,"power_cycles":null,)"
              R"("power_on_hours":0,"read_errors_uncorrected":0,)" + tail +
                  R"(,"temperature_c":null,"wear":null,"write_errors_uncorrected":0}})");
    // The id reaches the filter as it was sent, plus sign included, and device_id repeats it the
    // same way.
    EXPECT_NE(ps.calls().find("-Filter \"DeviceId = +31\";"), std::string::npos) << ps.calls();
  }
}

TEST(SmartStatus, CimAnswersThatGiveTheErrorText) {
  testsupport::SysfsFixture f;
  // The report needs a single non-empty object from a run that exits with 0. Unlike the list, it
  // does not accept an array, even one holding a single object.
  const std::pair<std::string, int> cases[] = {{"{}", 0},      {"[{\"DeviceId\":1}]", 0}, {"not json", 0},
                                               {"7", 0},       {"{\"DeviceId\":1}", 1}};
  for (const auto& [output, code] : cases) {
    SCOPED_TRACE(output);
    testsupport::FakePowerShell ps(output, code);
    EXPECT_EQ(reply_text(cmds::drive_health_report("007", {f.block(), f.dev()})), kUnavailable);
    EXPECT_NE(ps.calls().find("DeviceId = 007\""), std::string::npos);
  }
  // With no PowerShell to be found, a well-formed id ends in the same error text.
  testsupport::ScopedEnv no_path("PATH", f.dev().string());
  EXPECT_EQ(reply_text(cmds::drive_health_report("3", {f.block(), f.dev()})), kUnavailable);
}

}  // namespace

/*
 * Checks which device ids are accepted for the CIM health query and that an accepted id goes into
 * the script text unchanged.
 */
#include "engines/drives/cim.h"

#include <gtest/gtest.h>

namespace {

TEST(Cim, DeviceIdsThatQualify) {
  // The value counts, not the length: leading zeros and one plus sign are fine as long as the
  // number is 0 to 31. The 20-digit id exceeds 64 bits and must be refused, not wrapped.
  const std::pair<const char*, bool> cases[] = {
      {"0", true},   {"31", true},  {"+3", true},   {"+31", true},  {"007", true}, {"+007", true},
      {"0000000000000000000000031", true}, {"32", false}, {"-1", false}, {" 1", false}, {"1 ", false},
      {"abc", false}, {"", false},   {"+", false},  {"++1", false}, {"1e1", false}, {"99999999999999999999", false}};
  for (const auto& [id, ok] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(drives::cim_device_id_qualifies(id), ok);
  }
}

TEST(Cim, ScriptsCarryTheIdAsReceived) {
  EXPECT_EQ(drives::kCimDiskListScript.size(), 331u);
  // The filter keeps "+3", not the parsed 3.
  EXPECT_EQ(drives::cim_disk_health_script("+3"),
            "try { $d = Get-CimInstance -ClassName MSFT_PhysicalDisk -Namespace 'root\\Microsoft\\Windows\\Storage' "
            "-Filter \"DeviceId = +3\"; if (-not $d) { '{}'; exit 0 }; $d | Select-Object DeviceId, FriendlyName, "
            "MediaType, HealthStatus, OperationalStatus, Size, Model, SerialNumber, BusType, FirmwareVersion | "
            "ConvertTo-Json -Compress } catch { '{}' }");
}

}  // namespace

/*
 * Builds PowerShell scripts that print physical disk records as JSON, and runs a script through
 * powershell.exe. The scripts print an empty JSON value when they find no disk or catch an error,
 * so those cases still arrive as output. No result at all means that the process did not run or
 * ended with a nonzero code.
 */
#include "engines/drives/cim.h"

#include <algorithm>
#include <vector>

#include "engines/drives/health.h"
#include "platform/process.h"
#include "platform/utf8.h"

namespace drives {

namespace {

constexpr std::string_view kPowerShell = "powershell.exe";
constexpr std::string_view kHealthScriptHead =
    "try { $d = Get-CimInstance -ClassName MSFT_PhysicalDisk -Namespace 'root\\Microsoft\\Windows\\Storage' -Filter ";
constexpr std::string_view kHealthScriptTail =
    "; if (-not $d) { '{}'; exit 0 }; $d | Select-Object DeviceId, FriendlyName, MediaType, HealthStatus, "
    "OperationalStatus, Size, Model, SerialNumber, BusType, FirmwareVersion | ConvertTo-Json -Compress } catch { '{}' }";

}  // namespace

const std::string_view kCimDiskListScript =
    "try { $d = Get-CimInstance -ClassName MSFT_PhysicalDisk -Namespace 'root\\Microsoft\\Windows\\Storage' | "
    "Select-Object DeviceId, FriendlyName, MediaType, HealthStatus, OperationalStatus, Size, Model, SerialNumber, "
    "BusType, SpindleSpeed, FirmwareVersion; if (-not $d) { '[]'; exit 0 }; @($d) | ConvertTo-Json -Compress } "
    "catch { '[]' }";

// The id enters the script text as it is, without quoting, so pass only what
// cim_device_id_qualifies accepts. For "2" the filter reads "DeviceId = 2".
std::string cim_disk_health_script(std::string_view device_id) {
  std::string script(kHealthScriptHead);
  script += "\"DeviceId = ";
  script += device_id;
  script += '"';
  script += kHealthScriptTail;
  return script;
}

// One leading plus and leading zeros are ignored, so "+007" is judged as 7; an empty text or a
// lone "+" is refused.
bool cim_device_id_qualifies(std::string_view id) {
  if (id.starts_with('+')) id.remove_prefix(1);
  if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  while (id.size() > 1 && id.front() == '0') id.remove_prefix(1);
  // The length test must come first: it keeps std::stoi from throwing on a number too long for an
  // int.
  return id.size() <= 2 && std::stoi(std::string(id)) <= kMaxDiskNumber;
}

std::optional<std::string> run_powershell(const std::string& script) {
  const std::vector<std::string> args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                                         script};
  auto ran = platform::run_process(std::string(kPowerShell), args);
  if (!ran || ran->code != 0) return std::nullopt;
  return platform::utf8_sanitize(ran->out);
}

}  // namespace drives

// The storage-management fallback: when no disk can be read directly, the
// disk list and the drive-health query ask "powershell.exe" for the CIM
// class MSFT_PhysicalDisk. The program is looked up on PATH; where it does
// not exist (any ordinary Linux machine) both fall back to their empty answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace drives {

// The disk-list query; it prints a JSON array (or one object), "[]" when none.
extern const std::string_view kCimDiskListScript;

// The query for one disk; it prints a JSON object, "{}" when none matches.
// `device_id` goes in exactly as received, so it must pass cim_device_id_qualifies.
std::string cim_disk_health_script(std::string_view device_id);

// An optional "+", then one or more digits (leading zeros allowed) whose value is 0..31.
bool cim_device_id_qualifies(std::string_view device_id);

// Runs "powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass
// -Command <script>" and waits. Standard output when it exits with 0, else
// none (also when it cannot start). Blocks; blocking pool only.
std::optional<std::string> run_powershell(const std::string& script);

}  // namespace drives

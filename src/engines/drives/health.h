// Drive health: the record of one physical disk with its identity, size,
// temperature, the NVMe SMART / Health Information values when the kernel
// lets us read them, a 0..100 score, a status word and the attribute rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disks.h"

namespace drives {

inline constexpr std::string_view kStatusHealthy = "Healthy";
inline constexpr std::string_view kStatusWarning = "Warning";
inline constexpr std::string_view kStatusCritical = "Critical";
inline constexpr std::string_view kSourceNvme = "nvme";
inline constexpr std::string_view kSourceNative = "native";
inline constexpr int kMediaSsd = 4;
inline constexpr int kMediaUnknown = -1;
// Disk numbers the drive-health commands take: 0..31.
inline constexpr int kMaxDiskNumber = 31;

// The values of the SMART / Health Information log page (log identifier 02h).
struct NvmeHealth {
  std::uint8_t critical_warning = 0;
  std::uint16_t composite_temperature = 0;  // kelvin, 0 when the drive reports none
  std::uint8_t available_spare = 0;
  std::uint8_t percentage_used = 0;
  std::uint64_t data_units_read = 0;
  std::uint64_t data_units_written = 0;
  std::uint64_t power_cycles = 0;
  std::uint64_t power_on_hours = 0;
  std::uint64_t unsafe_shutdowns = 0;
  std::uint64_t media_errors = 0;
  std::uint64_t error_log_entries = 0;
};

// Reads the 512-byte log page; each 16-byte counter by its low 64 bits.
NvmeHealth parse_nvme_health_log(std::span<const std::uint8_t, platform::kNvmeLogBytes> page);

struct SmartAttribute {
  std::string id;  // two lower-case hex digits
  std::string name;
  std::optional<std::uint64_t> current;
  std::string raw;
  std::string status;  // "OK", "WARN" or "FAIL"
};

struct DriveHealth {
  std::string device_id;
  std::string model;
  std::string serial;
  int bus_type = platform::kBusUnknown;
  std::uint64_t capacity = 0;
  std::optional<double> temperature_c;
  std::optional<NvmeHealth> nvme;  // present only when the log page was read
  int health = 0;                  // 1 when the NVMe critical warning is set
  std::uint64_t score = 100;
  std::string status;
  std::vector<SmartAttribute> attributes;
  // Why there is no score: "not_nvme", "needs_admin" or "unreadable"; empty
  // when the score comes from real readings.
  std::string no_readings;

  int media_type() const { return bus_type == platform::kBusNvme ? kMediaSsd : kMediaUnknown; }
  std::string_view source() const { return bus_type == platform::kBusNvme ? kSourceNvme : kSourceNative; }
};

// "ATA", "USB", "SATA", "NVMe", ...; "Unknown" for codes without a name.
std::string_view bus_type_name(long long bus_type);

// 0..100: 100 (80 with a critical warning), less for wear, heat and media errors.
std::uint64_t health_score(const std::optional<NvmeHealth>& nvme, std::optional<double> temperature_c);

// "Healthy" from 85, "Warning" from 55, else "Critical".
std::string_view health_status(std::uint64_t score);

// The record of a disk, with the log page's values when `nvme` holds them;
// otherwise no score and no status, and `read_error` (the log page read's
// failure) tells why.
DriveHealth build_drive_health(std::string device_id, const platform::DiskInfo& disk, std::optional<NvmeHealth> nvme,
                               std::string_view read_error = {});

// A disk number as the disk list gives it: "0" to "31", digits only, no
// leading zero. Anything else names no disk, before any path is built.
std::optional<int> native_disk_number(std::string_view device_id);

// The record of disk `device_id` of platform::read_disks, or none when the
// id names no disk. For NVMe disks the log page is asked for; without the
// rights for it the record carries no NVMe values. Blocks; blocking pool only.
std::optional<DriveHealth> query_drive_health(const std::string& device_id, const platform::DiskSources& sources = {});

// The record of one listed disk (used by the disk list, which reads the list once).
DriveHealth query_listed_disk(int number, const platform::DiskInfo& disk, const platform::DiskSources& sources);

}  // namespace drives

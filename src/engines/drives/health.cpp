/*
 * Turns a disk's identity and, for NVMe disks, its SMART log page into one record with score,
 * status and attribute rows. A query goes from the id text to a disk number, to an entry of the
 * freshly read disk list, to the log page, and ends in build_drive_health, which scores the
 * readings and builds the rows. A failed log read does not end the query: its error text is passed
 * along and decides the reason given for the missing score.
 */
#include "engines/drives/health.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace drives {

namespace {

constexpr int kKelvinOffset = 273;
// The row turns to WARN at 90 itself, while health_score takes its largest wear deduction only
// above 90.
constexpr double kWearWarnRow = 90;

// Lowest byte first: the bytes 36 01 (hex) give 0x0136, which is 310. The cast must come before
// the shift, since a byte would otherwise be shifted as an int, too narrow for the upper half of
// an 8-byte counter. `bytes` is at most 8.
std::uint64_t read_le(std::span<const std::uint8_t, platform::kNvmeLogBytes> page, std::size_t offset, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(page[offset + i]) << (8 * i);
  return value;
}

SmartAttribute row(std::string id, std::string name, std::optional<std::uint64_t> current, std::string raw,
                   std::string_view status = "OK") {
  return {std::move(id), std::move(name), current, std::move(raw), std::string(status)};
}

SmartAttribute counter_row(std::string id, std::string name, std::uint64_t value, std::string_view status = "OK") {
  return row(std::move(id), std::move(name), value, std::to_string(value), status);
}

SmartAttribute temperature_row(std::optional<double> temperature_c) {
  if (!temperature_c) return row("02", "Temperature", std::nullopt, "n/a");
  double rounded = std::round(*temperature_c);
  // `current` is unsigned and cannot hold a reading below zero: -5 gives 0 here, while the text
  // still says "-5 C".
  std::uint64_t current = rounded > 0 ? static_cast<std::uint64_t>(rounded) : 0;
  return row("02", "Temperature", current, fmt::format("{} C", static_cast<long long>(rounded)));
}

// The temperature is passed separately because it is the one the record settled on, in Celsius and
// perhaps from the disk entry, not the log's kelvin value.
std::vector<SmartAttribute> nvme_rows(const NvmeHealth& n, std::optional<double> temperature_c) {
  return {
      counter_row("01", "Critical Warning", n.critical_warning, n.critical_warning != 0 ? "FAIL" : "OK"),
      temperature_row(temperature_c),
      counter_row("03", "Available Spare", n.available_spare),
      row("05", "Percentage Used", n.percentage_used, fmt::format("{}%", n.percentage_used),
          n.percentage_used >= kWearWarnRow ? "WARN" : "OK"),
      counter_row("06", "Data Units Read", n.data_units_read),
      counter_row("07", "Data Units Written", n.data_units_written),
      counter_row("0b", "Power Cycles", n.power_cycles),
      counter_row("0c", "Power On Hours", n.power_on_hours),
      counter_row("0d", "Unsafe Shutdowns", n.unsafe_shutdowns),
      counter_row("0e", "Media Errors", n.media_errors, n.media_errors != 0 ? "WARN" : "OK"),
      counter_row("0f", "Num Err Log Entries", n.error_log_entries),
  };
}

}  // namespace

NvmeHealth parse_nvme_health_log(std::span<const std::uint8_t, platform::kNvmeLogBytes> page) {
  NvmeHealth n;
  n.critical_warning = page[0];
  n.composite_temperature = static_cast<std::uint16_t>(read_le(page, 1, 2));
  n.available_spare = page[3];
  n.percentage_used = page[5];
  n.data_units_read = read_le(page, 32, 8);
  n.data_units_written = read_le(page, 48, 8);
  n.power_cycles = read_le(page, 112, 8);
  n.power_on_hours = read_le(page, 128, 8);
  n.unsafe_shutdowns = read_le(page, 144, 8);
  n.media_errors = read_le(page, 160, 8);
  n.error_log_entries = read_le(page, 176, 8);
  return n;
}

std::string_view bus_type_name(long long bus_type) {
  switch (bus_type) {
    case 3: return "ATA";
    case 7: return "USB";
    case 8: return "RAID";
    case 9: return "iSCSI";
    case 10: return "SAS";
    case 11: return "SATA";
    case 12: return "SD";
    case 13: return "MMC";
    case 17: return "NVMe";
    case 18: return "SCM";
    default: return "Unknown";
  }
}

// Deductions add up, one per kind. Wear 80, 52 C and one media error give 100 - 20 - 10 - 15 = 55,
// just still "Warning". A critical warning with wear 95, 60 C and media errors would reach 80 - 40
// - 30 - 15 = -5, so the clamp must come before the cast to unsigned.
std::uint64_t health_score(const std::optional<NvmeHealth>& nvme, std::optional<double> temperature_c) {
  double score = nvme && nvme->critical_warning != 0 ? 80 : 100;
  if (nvme) {
    if (nvme->percentage_used > 90) score -= 40;
    else if (nvme->percentage_used > 75) score -= 20;
    else if (nvme->percentage_used > 50) score -= 8;
  }
  if (temperature_c) {
    if (*temperature_c >= 60) score -= 30;
    else if (*temperature_c >= 50) score -= 10;
    else if (*temperature_c >= 45) score -= 4;
  }
  if (nvme && nvme->media_errors != 0) score -= 15;
  return static_cast<std::uint64_t>(std::round(std::clamp(score, 0.0, 100.0)));
}

std::string_view health_status(std::uint64_t score) {
  if (score >= 85) return kStatusHealthy;
  if (score >= 55) return kStatusWarning;
  return kStatusCritical;
}

DriveHealth build_drive_health(std::string device_id, const platform::DiskInfo& disk, std::optional<NvmeHealth> nvme,
                               std::string_view read_error) {
  DriveHealth h;
  h.device_id = std::move(device_id);
  h.model = disk.model;
  h.serial = disk.serial;
  h.bus_type = disk.bus_type;
  h.capacity = disk.capacity;
  if (disk.temperature_c) h.temperature_c = static_cast<double>(*disk.temperature_c);
  // Must come before the temperature, health flag and score, so that readings passed for a disk on
  // another bus reach none of them.
  if (h.bus_type != platform::kBusNvme) nvme.reset();
  // The log's temperature replaces the disk entry's; 0 leaves that one in place. 310 K gives 37 C.
  if (nvme && nvme->composite_temperature != 0)
    h.temperature_c = static_cast<double>(static_cast<int>(nvme->composite_temperature) - kKelvinOffset);
  h.nvme = nvme;
  h.health = nvme && nvme->critical_warning != 0 ? 1 : 0;
  if (!nvme) {
    // A score without readings would only report the absence of data as health.
    const bool denied = read_error.ends_with("(os error 13)") || read_error.ends_with("(os error 1)");
    // An NVMe disk without a controller name was never asked for its log, so its error is empty
    // and it ends as "unreadable".
    h.no_readings = h.bus_type != platform::kBusNvme ? "not_nvme" : denied ? "needs_admin" : "unreadable";
    h.score = 0;
    return h;
  }
  h.score = health_score(nvme, h.temperature_c);
  h.status = std::string(health_status(h.score));
  h.attributes = nvme_rows(*nvme, h.temperature_c);
  return h;
}

std::optional<int> native_disk_number(std::string_view id) {
  // At most two digits get through, so std::stoi below cannot throw. "7" gives 7; "07", "+7" and
  // "32" give none.
  if (id.empty() || id.size() > 2) return std::nullopt;
  if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  if (id.size() > 1 && id[0] == '0') return std::nullopt;
  int n = std::stoi(std::string(id));
  return n <= kMaxDiskNumber ? std::optional<int>(n) : std::nullopt;
}

DriveHealth query_listed_disk(int number, const platform::DiskInfo& disk, const platform::DiskSources& sources) {
  std::optional<NvmeHealth> nvme;
  std::string read_error;
  if (disk.bus_type == platform::kBusNvme && !disk.nvme_controller.empty()) {
    auto page = platform::read_nvme_health_log(sources, disk.nvme_controller);
    if (page) nvme = parse_nvme_health_log(*page);
    else read_error = page.error();
  }
  return build_drive_health(std::to_string(number), disk, nvme, read_error);
}

std::optional<DriveHealth> query_drive_health(const std::string& device_id, const platform::DiskSources& sources) {
  auto number = native_disk_number(device_id);
  if (!number) return std::nullopt;
  auto disks = platform::read_disks(sources);
  // The number is a position in the list just read, so a well-formed one can still lie past its
  // end: with two disks, "2" names none.
  if (static_cast<std::size_t>(*number) >= disks.size()) return std::nullopt;
  return query_listed_disk(*number, disks[static_cast<std::size_t>(*number)], sources);
}

}  // namespace drives

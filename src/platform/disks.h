// The machine's physical disks as the kernel lists them under /sys/block,
// and the one NVMe admin command used for drive health. Each call reads
// afresh and keeps nothing.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Bus codes as the drive-health record names them.
inline constexpr int kBusUnknown = 0;
inline constexpr int kBusUsb = 7;
inline constexpr int kBusSata = 11;
inline constexpr int kBusSd = 12;
inline constexpr int kBusMmc = 13;
inline constexpr int kBusNvme = 17;

struct DiskInfo {
  std::string name;    // the /sys/block entry, e.g. "nvme0n1"
  std::string model;   // empty when the bus gives none
  std::string serial;  // trimmed, empty when none
  std::uint64_t capacity = 0;  // bytes
  int bus_type = kBusUnknown;
  std::optional<int> temperature_c;  // whole degrees, only within 0..177
  std::string nvme_controller;       // "nvme0" for NVMe disks, else empty
};

// Where the disk facts come from; tests point these at fixtures.
struct DiskSources {
  std::filesystem::path sys_block = "/sys/block";
  std::filesystem::path dev = "/dev";
};

// Entries with a `device` link, not hidden, not optical, ordered by name with
// digit runs compared as numbers (sda, sdb, ..., nvme2n1 before nvme10n1).
// Disk n of the drive-health commands is the n-th of this list.
std::vector<DiskInfo> read_disks(const DiskSources& sources = {});

// True when `a` sorts before `b` with digit runs compared as numbers.
bool natural_less(const std::string& a, const std::string& b);

inline constexpr std::size_t kNvmeLogBytes = 512;
using NvmeLogPage = std::array<std::uint8_t, kNvmeLogBytes>;

// Sends Get Log Page for the SMART / Health Information page to the
// controller's character device (sources.dev / controller), opened read-only.
// The kernel allows it only with CAP_SYS_ADMIN. Error: os_error_text() of the
// failing call, or "not a character device".
std::expected<NvmeLogPage, std::string> read_nvme_health_log(const DiskSources& sources,
                                                             const std::string& controller);

}  // namespace platform

/*
 * Lists the machine's disks from sysfs attributes and fetches the health log of an NVMe controller
 * through an admin ioctl. read_disks picks and orders the block devices, then describe gathers the
 * facts of each one. An attribute that can't be read becomes an empty or zero value, so one odd
 * device doesn't spoil the list, while the health log reports its failures as text. The controller
 * name that describe stores passes the same check that read_nvme_health_log applies before it
 * opens the device.
 */
#include "platform/disks.h"

#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/dir_reader.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/text_fields.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// The sysfs size attribute counts 512-byte units whatever the disk's own block size: "2048" means
// 1048576 bytes.
constexpr std::uint64_t kSectorBytes = 512;
constexpr std::string_view kAtaVendor = "ATA";
constexpr std::size_t kVpdHeaderBytes = 4;
constexpr int kMaxTemperatureC = 177;  // 450 K
constexpr int kMilliPerDegree = 1000;
constexpr std::uint8_t kOpGetLogPage = 0x02;
constexpr std::uint32_t kAllNamespaces = 0xFFFFFFFF;
// The upper half holds the dword count less one, so 0x7F asks for 128 dwords, which is 512 bytes.
// It has to agree with data_len, which is taken from the size of the page buffer.
constexpr std::uint32_t kHealthLogCdw10 = 0x007F0002;  // 128 dwords of log page 02h

std::string read_text(const fs::path& path) { return read_file(path).value_or(""); }

// The names in a sysfs folder; none when it cannot be read.
std::vector<std::string> names_in(const fs::path& dir) {
  auto names = entry_names(dir.string(), true);
  return names ? std::move(*names) : std::vector<std::string>{};
}

// sysfs values end in a line feed, and some attributes pad with blanks or NULs.
constexpr std::string_view kSysfsBlanks{" \t\n\v\f\r\0", 7};

std::string trim(std::string_view text) { return std::string(trim_blanks(text, kSysfsBlanks)); }

std::string read_trimmed(const fs::path& path) { return trim(read_text(path)); }

// The last component of a link's target ("scsi" for .../bus/scsi).
std::string link_name(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

// Disks behind the kernel's ATA translation report "ATA" as their vendor, which says nothing about
// the maker, so it is dropped: "ATA" and "X100" give "X100", while "Acme" and "X100" give "Acme
// X100".
std::string joined_model(std::string vendor, std::string product) {
  if (vendor == kAtaVendor) vendor.clear();
  if (!vendor.empty() && !product.empty()) return vendor + " " + product;
  if (vendor.empty()) return product;
  return vendor;
}

// Tries the plain text attributes first. The vital product data page is binary with a 4-byte
// header before the serial, so the header is cut off, and a page no longer than that gives an
// empty serial.
std::string read_serial(const fs::path& entry) {
  if (auto s = read_trimmed(entry / "device" / "serial"); !s.empty()) return s;
  if (auto s = read_trimmed(entry / "serial"); !s.empty()) return s;
  std::string page = read_text(entry / "device" / "vpd_pg80");
  return page.size() > kVpdHeaderBytes ? trim(page.substr(kVpdHeaderBytes)) : std::string();
}

// The order of the tests decides: a device whose path holds both "/usb" and "/ata" counts as USB.
// An empty device_path, from a link that could not be resolved, matches neither path test.
int bus_of(const std::string& name, const std::string& subsystem, const std::string& device_path, const fs::path& dev) {
  if (name.starts_with("nvme") || subsystem == "nvme") return kBusNvme;
  if (device_path.find("/usb") != std::string::npos) return kBusUsb;
  if (device_path.find("/ata") != std::string::npos) return kBusSata;
  if (subsystem == "mmc" || name.starts_with("mmcblk")) {
    std::string type = read_trimmed(dev / "type");
    if (type == "SD") return kBusSd;
    if (type == "MMC") return kBusMmc;
  }
  return kBusUnknown;
}

// The sensor folder sits either at hwmon/hwmonN or directly at hwmonN below the device, so both
// layouts are searched. The first value that parses and lies in range wins; "38850" millidegrees
// gives 38.
std::optional<int> read_temperature(const fs::path& device) {
  std::vector<fs::path> candidates;
  for (const auto& n : names_in(device)) {
    if (n == "hwmon") {
      for (const auto& h : names_in(device / n)) candidates.push_back(device / n / h / "temp1_input");
    } else if (n.starts_with("hwmon")) {
      candidates.push_back(device / n / "temp1_input");
    }
  }
  // Folder listings come in no fixed order; sorting makes the same sensor win on each call while
  // the set of sensors stays the same.
  std::sort(candidates.begin(), candidates.end());
  for (const auto& file : candidates) {
    std::string text = read_trimmed(file);
    if (text.empty()) continue;
    try {
      long long milli = std::stoll(text);
      long long degrees = milli / kMilliPerDegree;
      if (degrees >= 0 && degrees <= kMaxTemperatureC) return static_cast<int>(degrees);
    } catch (...) {
    }
  }
  return std::nullopt;
}

// Zero stands for a missing, empty or unparsable size as well as for a real size of zero, such as
// a card reader without a card.
std::uint64_t read_capacity(const fs::path& entry) {
  std::string text = read_trimmed(entry / "size");
  try {
    return text.empty() ? 0 : std::stoull(text) * kSectorBytes;
  } catch (...) {
    return 0;
  }
}

// Accepts "nvme0" but not "nvme", "nvme0n1" or anything with a slash, so a name that passes stays
// directly inside the folder it is joined to.
bool is_controller_name(const std::string& name) {
  constexpr std::string_view prefix = "nvme";
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

DiskInfo describe(const fs::path& entry) {
  DiskInfo disk;
  disk.name = entry.filename().string();
  fs::path device = entry / "device";
  std::error_code ec;
  // Resolving the link yields the full path through the device tree, whose components bus_of
  // searches. On failure the path is empty and the error is not reported.
  std::string device_path = fs::canonical(device, ec).string();
  std::string subsystem = link_name(device / "subsystem");
  disk.bus_type = bus_of(disk.name, subsystem, device_path, device);
  if (disk.bus_type == kBusNvme) {
    disk.model = read_trimmed(device / "model");
    std::string controller = fs::path(device_path).filename().string();
    // The device link can lead to something other than a controller, such as nvme-subsys0;
    // nvme_controller is then left unset.
    if (is_controller_name(controller)) disk.nvme_controller = controller;
  } else if (subsystem == "scsi") {
    disk.model = joined_model(read_trimmed(device / "vendor"), read_trimmed(device / "model"));
  }
  disk.serial = read_serial(entry);
  disk.capacity = read_capacity(entry);
  disk.temperature_c = read_temperature(device);
  return disk;
}

}  // namespace

// Orders names with digit runs compared as numbers, so "sda2" comes before "sda10" and "nvme2n1"
// before "nvme10n1".
bool natural_less(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      std::string_view na = std::string_view(a).substr(i, ei - i), nb = std::string_view(b).substr(j, ej - j);
      while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
      // With leading zeros removed, the longer run is the larger number and runs of equal length
      // compare correctly as text. Nothing is converted to an integer, so a long run can't
      // overflow.
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  // Reached when the names differ at most in leading zeros. The plain comparison still orders
  // "a01" before "a1", so distinct names never count as equal in the sort.
  return a < b;
}

std::vector<DiskInfo> read_disks(const DiskSources& sources) {
  std::vector<fs::path> entries;
  for (const auto& name : names_in(sources.sys_block)) {
    const fs::path entry = sources.sys_block / name;
    std::error_code inner;
    // Optical drives are left out, as are block devices without a device link, such as loop
    // devices.
    if (name.starts_with("sr") || !fs::exists(entry / "device", inner)) continue;
    // A missing attribute reads as empty, so only an explicit "1" hides the entry.
    if (read_trimmed(entry / "hidden") == "1") continue;
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& x, const fs::path& y) { return natural_less(x.filename().string(), y.filename().string()); });
  std::vector<DiskInfo> disks;
  disks.reserve(entries.size());
  for (const auto& entry : entries) disks.push_back(describe(entry));
  return disks;
}

std::expected<NvmeLogPage, std::string> read_nvme_health_log(const DiskSources& sources,
                                                             const std::string& controller) {
  if (!is_controller_name(controller)) return std::unexpected(std::string("not a character device"));
  fs::path path = sources.dev / controller;
  // O_NONBLOCK keeps the open from hanging if the path turns out to be a FIFO. The type is then
  // checked on the open descriptor, so the path can't be swapped between check and use.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string("not a character device"));
  }
  NvmeLogPage page{};
  nvme_admin_cmd cmd{};
  cmd.opcode = kOpGetLogPage;
  cmd.nsid = kAllNamespaces;
  cmd.addr = reinterpret_cast<std::uint64_t>(page.data());
  cmd.data_len = static_cast<std::uint32_t>(page.size());
  cmd.cdw10 = kHealthLogCdw10;
  int rc = ::ioctl(fd, NVME_IOCTL_ADMIN_CMD, &cmd);
  // Saved before close, which may overwrite errno.
  int err = errno;
  ::close(fd);
  if (rc < 0) return std::unexpected(os_error_text(err));
  // A positive result is the controller's own status for a command that did reach it, so it is
  // reported as a number and not as an errno.
  if (rc > 0) return std::unexpected(std::string("NVMe status ") + std::to_string(rc));
  return page;
}

}  // namespace platform

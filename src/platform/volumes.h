// The mounted local volumes, read from the kernel's mount table. Each call
// reads afresh and keeps nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mounts.h"

namespace platform {

// One mount path of a local volume. Sizes are 0 when statvfs fails.
struct VolumeEntry {
  std::string path;   // mount point, raw bytes
  std::string label;  // file-system label, empty when none
  std::uint64_t total = 0;
  std::uint64_t available = 0;  // all free blocks, not the caller's quota
};

// Where the volume facts come from; tests point these at fixtures.
struct VolumeSources {
  std::filesystem::path mountinfo = "/proc/self/mountinfo";
  std::filesystem::path by_label = "/dev/disk/by-label";
};

// A block device under /dev that is not a loop, RAM, zram or optical device,
// and a type other than squashfs and iso9660. Pseudo and network mounts have
// no /dev source, so they fail here before anything touches their mount point.
bool is_local_volume_mount(const MountLine& mount);

// Every counting mount, in the table's order, whose mount point is a folder.
// An unreadable table gives an empty list; malformed lines are skipped.
std::vector<VolumeEntry> read_volumes(const VolumeSources& sources = {});

}  // namespace platform

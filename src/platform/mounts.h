// The kernel's mount table and the one mount test every walker uses.
//
// A mount point is what the kernel says it is: the root of a mount
// (STATX_ATTR_MOUNT_ROOT) or an entry on another mount (a new mount id), so a
// bind mount of a folder of the same file system counts as much as another
// disk. No walker that removes, sizes or hashes enters one. Any thread;
// nothing shared.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace platform {

// The fields of one /proc/self/mountinfo line that callers use.
struct MountLine {
  std::uint64_t device = 0;  // packed major:minor (major << 32 | minor)
  std::string mount_point;   // octal escapes undone
  std::string fs_type;
  std::string source;
};

// Undoes the kernel's octal escapes ("\040" blank, "\011" tab, "\012" line
// feed, "\134" backslash); any other backslash stays as it is.
std::string unescape_mount_text(std::string_view text);

// One line of mountinfo; none for a malformed line.
std::optional<MountLine> parse_mountinfo_line(std::string_view line);

// Every well-formed line of a mountinfo text, in its order.
std::vector<MountLine> parse_mount_table(std::string_view mountinfo);

// The process's mount table (/proc/self/mountinfo); empty when unreadable.
std::vector<MountLine> read_mount_table(const std::filesystem::path& file = "/proc/self/mountinfo");

// Kernel pseudo file systems that hold no user files (proc, sysfs, devtmpfs,
// cgroup, ...): never walked into, their tops never probed.
bool is_pseudo_fs_type(std::string_view type);

// Devices of every mounted pseudo file system, read once from the mount table.
std::unordered_set<std::uint64_t> pseudo_filesystem_devices();

// What the kernel says about the mount an entry lives on.
struct MountFacts {
  std::uint64_t device = 0;    // packed major:minor
  std::uint64_t mount_id = 0;  // 0 when the kernel gives none
  bool mount_root = false;     // the entry is the root of a mount (bind mounts included)
};

// Facts of `name` in the open folder `dirfd` (the link itself, never its
// target); an empty name means the folder itself. Error: errno.
std::expected<MountFacts, int> mount_facts_at(int dirfd, const char* name);

// True when `child` (an entry below `parent`) lies on another mount than
// `parent`: the one mount test.
bool crosses_mount(const MountFacts& parent, const MountFacts& child);

// The mount points strictly below the folder `dir` (an absolute path as the
// kernel names it), in the table's order.
std::vector<std::string> mount_points_below(std::string_view dir, const std::vector<MountLine>& table);

}  // namespace platform

/*
 * Reads the kernel's mount table and tells where one mount ends and another begins. Table text is
 * cut into lines, each line into fields, and the octal escapes in its names are undone; lines that
 * do not parse are dropped. Separately, statx gives the facts of a single path, and two such
 * results are compared to see whether a step from parent to child enters another mount.
 */
#include "platform/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "platform/files.h"
#include "platform/linux/stat_forms.h"
#include "platform/text_fields.h"

namespace platform {
namespace {

constexpr std::array<std::string_view, 16> kPseudoTypes{
    "proc",    "sysfs",      "devtmpfs", "devpts", "cgroup", "cgroup2",  "debugfs",     "tracefs",
    "securityfs", "pstore",  "bpf",      "configfs", "binfmt_misc", "mqueue", "hugetlbfs", "autofs"};
// Fields before the " - " separator: id, parent, major:minor, root, mount point, options.
constexpr std::size_t kDeviceField = 2;
constexpr std::size_t kMountPointField = 4;
constexpr std::size_t kLeadingFields = 6;
// Looks at a link itself, triggers no automount, and accepts cached attributes rather than asking
// a remote server.
constexpr int kStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// "major:minor" packed as the walkers pack devices; none when malformed.
std::optional<std::uint64_t> parse_device(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  unsigned major = 0, minor = 0;
  auto a = std::from_chars(text.data(), text.data() + colon, major);
  auto b = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor);
  // Both numbers must use up their whole side of the colon, so "8:1x" and "8:" are refused.
  if (a.ec != std::errc() || b.ec != std::errc() || a.ptr != text.data() + colon || b.ptr != text.data() + text.size())
    return std::nullopt;
  return linux_stat::pack(major, minor);
}

}  // namespace

std::string unescape_mount_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash without three octal digits after it is kept as it stands. For "\040" the sum is
    // 0 * 64 + 4 * 8 + 0 = 32, a space.
    bool escape = text[i] == '\\' && i + 3 < text.size() && is_octal(text[i + 1]) && is_octal(text[i + 2]) &&
                  is_octal(text[i + 3]);
    if (escape) {
      out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<MountLine> parse_mountinfo_line(std::string_view line) {
  auto fields = split_blanks(line);
  // The search starts after the fixed fields because a varying number of optional ones, such as
  // "shared:1", may stand before the separator. With one of them the "-" is field 7, the type
  // field 8 and the source field 9.
  std::size_t sep = kLeadingFields;
  while (sep < fields.size() && fields[sep] != "-") ++sep;
  // After the separator: type, source, super options.
  if (fields.size() < kLeadingFields || sep + 2 >= fields.size()) return std::nullopt;
  auto device = parse_device(fields[kDeviceField]);
  if (!device) return std::nullopt;
  return MountLine{*device, unescape_mount_text(fields[kMountPointField]), unescape_mount_text(fields[sep + 1]),
                   unescape_mount_text(fields[sep + 2])};
}

std::vector<MountLine> parse_mount_table(std::string_view mountinfo) {
  std::vector<MountLine> out;
  std::size_t pos = 0;
  while (pos < mountinfo.size()) {
    std::size_t end = mountinfo.find('\n', pos);
    if (end == std::string_view::npos) end = mountinfo.size();
    if (auto line = parse_mountinfo_line(mountinfo.substr(pos, end - pos))) out.push_back(std::move(*line));
    pos = end + 1;
  }
  return out;
}

std::vector<MountLine> read_mount_table(const std::filesystem::path& file) {
  auto text = read_file(file);
  // An unreadable table looks the same to callers as an empty one.
  if (!text) return {};
  return parse_mount_table(*text);
}

bool is_pseudo_fs_type(std::string_view type) {
  for (auto pseudo : kPseudoTypes)
    if (type == pseudo) return true;
  return false;
}

std::unordered_set<std::uint64_t> pseudo_filesystem_devices() {
  std::unordered_set<std::uint64_t> devices;
  for (const auto& mount : read_mount_table())
    if (is_pseudo_fs_type(mount.fs_type)) devices.insert(mount.device);
  return devices;
}

std::expected<MountFacts, int> mount_facts_at(int dirfd, const char* name) {
  struct statx sx;
  // An empty name asks about dirfd itself, which statx allows only with this flag.
  const int flags = kStatFlags | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
  if (::statx(dirfd, name, flags, STATX_TYPE | STATX_MNT_ID, &sx) != 0) return std::unexpected(errno);
  MountFacts facts;
  facts.device = linux_stat::device_of(sx);
  // Kernels that do not report the id leave the field at its default; crosses_mount takes 0 as
  // unknown.
  if (sx.stx_mask & STATX_MNT_ID) facts.mount_id = sx.stx_mnt_id;
  // The mask says whether the attribute is supported at all; without that, a clear bit proves
  // nothing.
  facts.mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  return facts;
}

bool crosses_mount(const MountFacts& parent, const MountFacts& child) {
  if (child.mount_root || child.device != parent.device) return true;
  // Catches a bind mount of the same filesystem, where the devices are equal and only the ids
  // differ. If either id is unknown, the answer is false.
  return parent.mount_id != 0 && child.mount_id != 0 && parent.mount_id != child.mount_id;
}

std::vector<std::string> mount_points_below(std::string_view dir, const std::vector<MountLine>& table) {
  std::string prefix(dir);
  // The closing slash keeps "/mnt/ab" from counting as below "/mnt/a". The size test in the loop
  // leaves out "/" when dir is the root itself.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  std::vector<std::string> out;
  for (const auto& mount : table)
    if (mount.mount_point.size() > prefix.size() && mount.mount_point.starts_with(prefix)) out.push_back(mount.mount_point);
  return out;
}

}  // namespace platform

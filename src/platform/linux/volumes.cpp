/*
 * Turns the mount table into a list of local volumes with their labels and sizes. read_volumes
 * takes the mounts in table order, drops those is_local_volume_mount rejects or whose mount point
 * is not a directory, and fills an entry for each one left. Labels come from a folder of links:
 * both the link and the mount's source are resolved to a canonical path, and the two meet in a map
 * keyed by that path. A missing label or a failed size query leaves the field empty or zero and
 * does not drop the volume.
 */
#include "platform/volumes.h"

#include <sys/statvfs.h>

#include <array>
#include <cctype>
#include <map>
#include <system_error>

#include "platform/dir_reader.h"

namespace platform {

namespace {

constexpr std::string_view kDevPrefix = "/dev/";
// Matched as prefixes of the name after "/dev/", so "loop" covers loop0 and loop12.
constexpr std::array<std::string_view, 4> kSkippedDevices = {"loop", "ram", "zram", "sr"};
constexpr std::array<std::string_view, 2> kSkippedTypes = {"squashfs", "iso9660"};
// udev writes label link names with "\xNN" for unsafe bytes (a blank is "\x20").
std::string unescape_udev_name(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16)));
      // With the loop's own step this passes all four characters of the escape; an incomplete one
      // such as "\x2" is copied as it stands.
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::filesystem::path canonical_or_same(const std::filesystem::path& p) {
  std::error_code ec;
  auto c = std::filesystem::canonical(p, ec);
  // A path that cannot be resolved stands for itself, so a lookup still works when both sides
  // spell it alike.
  return ec ? p : c;
}

// Canonical device path -> label, from the label links.
std::map<std::filesystem::path, std::string> read_labels(const std::filesystem::path& dir) {
  std::map<std::filesystem::path, std::string> labels;
  auto names = entry_names(dir.string(), true);
  if (!names) return labels;
  // emplace keeps the first label when two links lead to the same device.
  for (const auto& name : *names) labels.emplace(canonical_or_same(dir / name), unescape_udev_name(name));
  return labels;
}

void fill_sizes(VolumeEntry& entry) {
  struct statvfs st {};
  if (::statvfs(entry.path.c_str(), &st) != 0) return;
  // f_blocks counts units of f_frsize, not f_bsize; the cast makes the product 64 bits wide.
  entry.total = static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize;
  entry.available = static_cast<std::uint64_t>(st.f_bfree) * st.f_frsize;
}

}  // namespace

bool is_local_volume_mount(const MountLine& mount) {
  if (!mount.source.starts_with(kDevPrefix) || mount.source.size() == kDevPrefix.size()) return false;
  std::string_view name = std::string_view(mount.source).substr(kDevPrefix.size());
  for (auto skipped : kSkippedDevices)
    if (name.starts_with(skipped)) return false;
  for (auto skipped : kSkippedTypes)
    if (mount.fs_type == skipped) return false;
  return true;
}

std::vector<VolumeEntry> read_volumes(const VolumeSources& sources) {
  std::vector<VolumeEntry> volumes;
  std::optional<std::map<std::filesystem::path, std::string>> labels;
  for (const auto& line : read_mount_table(sources.mountinfo)) {
    const MountLine* mount = &line;
    if (!is_local_volume_mount(*mount)) continue;
    std::error_code ec;
    if (!std::filesystem::is_directory(mount->mount_point, ec)) continue;
    // Read once, and only when a first mount has passed the tests above.
    if (!labels) labels = read_labels(sources.by_label);
    VolumeEntry entry{mount->mount_point, {}, 0, 0};
    if (auto it = labels->find(canonical_or_same(mount->source)); it != labels->end()) entry.label = it->second;
    fill_sizes(entry);
    volumes.push_back(std::move(entry));
  }
  return volumes;
}

}  // namespace platform

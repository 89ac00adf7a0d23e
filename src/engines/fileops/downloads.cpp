/*
 * Finds the Downloads folder and picks the clean-up rows out of its listing.
 * list_download_candidates reads the folder once, flags each entry by name, age and size, and
 * keeps those with at least one flag. The caller supplies the current time, so the rows of one
 * listing are all aged against the same moment. Both folder lookups start from the platform's
 * answer, but only downloads_folder has a fallback for a missing home.
 */
#include "engines/fileops/downloads.h"

#include <algorithm>
#include <array>

#include "platform/dir_reader.h"
#include "platform/folders.h"
#include "platform/held_path.h"
#include "platform/utf8.h"

namespace fileops {

namespace {

// Kept in lower case, because they are compared with a name that has already been lower-cased.
constexpr std::array<std::string_view, 4> kTempSuffixes{".crdownload", ".part", ".download", ".tmp"};

// A folder, or a link to one.
bool is_folder(const std::string& path) {
  platform::PathInfo info;
  return platform::stat_path(path, true, info) == 0 && info.kind == platform::EntryKind::directory;
}

}  // namespace

bool is_temp_download_name(std::string_view name) {
  std::string lower = platform::utf8_lower(name);
  return std::ranges::any_of(kTempSuffixes, [&](std::string_view s) { return lower.ends_with(s); });
}

std::uint64_t age_in_days(std::uint64_t mtime, std::uint64_t now) {
  // Must come before the subtraction: the values are unsigned, so a write time one second ahead of
  // now would wrap to a huge age and flag a new file as old.
  if (mtime == 0 || mtime > now) return 0;
  // Part days are dropped: 7,775,999 seconds, one short of 90 days, gives 89, so the file is not
  // yet old.
  return (now - mtime) / kSecondsPerDay;
}

std::expected<DownloadsListing, std::string> list_download_candidates(const std::string& folder, std::uint64_t now) {
  if (!is_folder(folder)) return std::unexpected(std::string(kDownloadsNotFound));

  DownloadsListing out{folder, {}};
  platform::DirListing listing = platform::list_directory(folder, false);
  std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  for (const auto& entry : listing.entries) {
    if (entry.stat_error != 0) continue;
    // Links are dropped whatever they point to, so a row never stands for a file kept elsewhere.
    if (entry.kind == platform::EntryKind::directory || entry.kind == platform::EntryKind::symlink) continue;
    DownloadCandidate row;
    row.name = std::string(listing.name_of(entry));
    row.size = entry.size;
    row.age_days = age_in_days(entry.mtime, now);
    row.is_temp = is_temp_download_name(row.name);
    row.is_old = row.age_days >= kOldDownloadDays;
    row.is_large = row.size >= kLargeDownloadBytes;
    if (!row.is_temp && !row.is_old && !row.is_large) continue;
    row.path = prefix + row.name;
    row.stamp = {.kind = entry.kind, .device = entry.device, .inode = entry.inode, .size = entry.size,
                 .mtime = entry.mtime, .mtime_nsec = entry.mtime_nsec, .ctime = entry.ctime,
                 .ctime_nsec = entry.ctime_nsec, .birth_ns = 0};
    out.files.push_back(std::move(row));
  }
  // Stable, so files of equal size stay in the order the folder listed them.
  std::ranges::stable_sort(out.files, [](const auto& a, const auto& b) { return a.size > b.size; });
  return out;
}

std::expected<std::string, std::string> downloads_folder() {
  auto dir = platform::downloads_dir();
  std::string folder;
  if (dir) {
    folder = dir->string();
  } else if (dir.error() == platform::kNoHomeFolder) {
    folder = std::string(kDownloadsFolderName);
  } else {
    return std::unexpected(dir.error());
  }
  // The rows are named from the folder the system resolves, so the files
  // listed and the files a row's path later reaches are the same ones: a
  // setting such as "$HOME/lnk/../Downloads" would otherwise be listed in
  // one folder and read by name in another.
  auto resolved = platform::resolved_folder_path(folder);
  return resolved ? std::move(*resolved) : folder;
}

std::expected<std::string, std::string> present_downloads_folder() {
  auto dir = platform::downloads_dir();
  if (!dir) return std::unexpected(dir.error());
  if (!is_folder(dir->string())) return std::unexpected(std::string(kDownloadsNotFound));
  return dir->string();
}

}  // namespace fileops

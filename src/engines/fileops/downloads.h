// The Downloads clean-up list: files lying directly in the Downloads folder
// that are unfinished downloads, 90 days old or more, or 100 MiB or more,
// largest first. Reads one folder; changes nothing. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content_reader.h"

namespace fileops {

inline constexpr std::uint64_t kLargeDownloadBytes = 104'857'600;
inline constexpr std::uint64_t kOldDownloadDays = 90;
inline constexpr std::uint64_t kSecondsPerDay = 86'400;
inline constexpr std::string_view kDownloadsNotFound = "Downloads folder not found";
inline constexpr std::string_view kDownloadsFolderName = "Downloads";

struct DownloadCandidate {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t age_days = 0;
  bool is_temp = false;
  bool is_old = false;
  bool is_large = false;
  // The file as listed (identity, length, last write and last change): a
  // clean-up moves it only while it is still this file.
  platform::FileStamp stamp;
};

struct DownloadsListing {
  std::string path;  // the folder as given
  std::vector<DownloadCandidate> files;
};

// True when the lower-cased name ends in ".crdownload", ".part", ".download" or ".tmp".
bool is_temp_download_name(std::string_view name);

// Whole days from `mtime` to `now` (Unix seconds); 0 when mtime lies in the
// future or is not after the epoch.
std::uint64_t age_in_days(std::uint64_t mtime, std::uint64_t now);

// Lists `folder` (a link to a folder is followed): "Downloads folder not
// found" when it is not a folder. A listing that fails part-way keeps the
// rows read before it.
std::expected<DownloadsListing, std::string> list_download_candidates(const std::string& folder, std::uint64_t now);

// The user's Downloads folder: the XDG one, else $HOME/Downloads, else (no
// home) the relative "Downloads"; named as the system resolves it (no link,
// "." or ".." left) when it is a folder, as built otherwise.
// platform::kNoDownloadsFolder when it is the home folder or the root.
std::expected<std::string, std::string> downloads_folder();

// The user's Downloads folder to scan: the folder downloads_folder() names,
// only when it is there as a folder (a link to one is followed); "Downloads
// folder not found" when it is missing, the other failures as they are
// (platform::kNoHomeFolder without a home). Any thread.
std::expected<std::string, std::string> present_downloads_folder();

}  // namespace fileops

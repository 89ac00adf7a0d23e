// Folder statistics: what lies below a folder, counted by the one
// folder-size walk without following links or entering other mounts, up to
// an entry limit that bounds the time of one call. The folders are listed by
// a few threads at once; the counts are exact.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/dir_size.h"

namespace fileops {

inline constexpr std::uint64_t kDirStatsEntryLimit = 500'000;
inline constexpr std::string_view kNotADirectory = "Not a directory";

// The counts of the one folder-size walk (platform/dir_size.h).
using DirStats = platform::TreeCounts;

// Counts below `folder`, which is itself listed even when it is a link to a
// folder. Below it, symbolic links and mount points are neither counted nor
// entered. Every listed entry counts toward `entry_limit`; the walk stops
// when the count would pass it. `threads` 0 takes
// the thread budget's share (core::scan_workers).
// Runs on the caller's thread plus helpers it joins before returning.
DirStats count_dir_tree(const std::string& folder, std::uint64_t entry_limit = kDirStatsEntryLimit,
                        unsigned threads = 0);

// The command's whole job: the path check, "Not a directory", the count.
std::expected<DirStats, std::string> dir_stats(std::string_view path, std::uint64_t entry_limit = kDirStatsEntryLimit);

}  // namespace fileops

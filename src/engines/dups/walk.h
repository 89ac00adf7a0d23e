// The duplicate search's folder walk: directories are listed in parallel on
// a few threads of the walk's own while the search's own thread takes
// their files in the order they arrive, counts them and buckets them by size.
//
// Kept: regular files only, read without following links. Never entered or
// kept: names beginning with ".", links, folders on another device than the
// walked folder (mount points), pseudo file systems, and every Trash folder
// (the home Trash and each volume's, as platform/trash_places.h names them):
// its items are on their way out already, and one of them taken as the copy
// to keep would let the live copy go. A folder inside a Trash gives nothing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engines/dups/progress.h"

namespace dups {

inline constexpr std::uint64_t kMaxWalkFiles = 200'000;
inline constexpr std::uint64_t kWalkProgressFiles = 1'000;
inline constexpr unsigned kWalkProgressMillis = 100;

struct WalkResult {
  std::map<std::uint64_t, std::vector<Candidate>> buckets;  // by size, files in walk order
  std::uint64_t files = 0;
};

// Walks `root`. Stops at the next entry once the search is cancelled and
// right after the `max_files`-th file. A folder that cannot be listed
// (missing ones included) adds nothing, nor does one in a Trash.
WalkResult walk_folder(const std::string& root, Progress& progress, std::uint64_t max_files = kMaxWalkFiles);

}  // namespace dups

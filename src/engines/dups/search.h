// One duplicate search, phases 1 to 3: walk the folder and bucket its files
// by size; hash the first mebibyte of every file that shares its size; hash
// in full, group by group, the files that still agree. The caller stores the
// result (phase 4). Runs on the calling thread with a hashing pool of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engines/dups/progress.h"
#include "engines/dups/walk.h"
#include "platform/file_identity.h"

namespace dups {

inline constexpr std::uint64_t kPhaseWalk = 1;
inline constexpr std::uint64_t kPhasePartial = 2;
inline constexpr std::uint64_t kPhaseFull = 3;
inline constexpr std::uint64_t kPhaseDone = 4;

// What the search saw of one file of a group: the stamp its content was
// hashed under. A copy is moved only while it is still this file as it was.
using SearchedStamp = platform::FileStamp;

// Files of identical content, by path: at least two distinct files.
// Hard links of one file are listed each, share one id in `file_ids` (ids
// count from 0 in order of first appearance) and free nothing when one of
// them goes, so they count once in `wasted`.
struct FoundGroup {
  std::uint64_t size = 0;
  std::vector<std::string> paths;
  std::vector<std::uint32_t> file_ids;  // one per path
  std::vector<SearchedStamp> stamps;    // one per path
  std::uint32_t distinct = 0;           // number of different ids

  std::uint64_t wasted() const { return distinct < 2 ? 0 : (distinct - 1) * size; }
};

struct SearchOptions {
  std::uint64_t max_files = kMaxWalkFiles;
  unsigned pool_threads = 0;  // 0: dup_pool_size() of this machine
};

// Runs phases 1 to 3 of a search of `root`, moving `progress` to phases 2 and
// 3 on the way (phase 1 is the caller's). Every group is appended to `out`
// as soon as it is made, so the groups finished before a failure stay there.
// After a cancel the remaining files are skipped unread and the phases run
// through quickly.
void find_duplicate_groups(const std::string& root, Progress& progress, std::vector<FoundGroup>& out,
                           const SearchOptions& options = {});

// Largest "wasted" first; groups of equal waste by their paths (as bytes),
// so the same search lists its groups in the same order every time.
void sort_by_wasted(std::vector<FoundGroup>& groups);

}  // namespace dups

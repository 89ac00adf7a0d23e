// The one folder-size walk: what lies below a folder, counted without
// following links or entering other mounts. It serves the folder statistics
// (counts, an entry limit, a few threads) and every caller that needs only a
// folder's bytes (browser data, installed programs).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "platform/held_path.h"

namespace platform {

struct TreeCounts {
  std::uint64_t dirs = 0;         // subfolders below the folder (not itself)
  std::uint64_t errors = 0;       // folders whose listing failed to open
  std::uint64_t files = 0;        // every other entry but links
  std::uint64_t total_bytes = 0;  // apparent sizes of the counted files
  bool truncated = false;         // the walk stopped at the entry limit
};

struct TreeCountLimits {
  // Every listed entry counts toward it; the walk stops when the count would
  // pass it (the counts then cover the entries before).
  std::uint64_t entry_limit = std::numeric_limits<std::uint64_t>::max();
  unsigned threads = 1;  // folders listed at once (0 counts as 1); the caller sizes it
  // For tests, to make one thread's walk fail: run on the walking thread
  // (0 the caller, 1 and up the helpers) before it lists a folder, `rel`
  // the folder's path below the top (empty for the top itself).
  std::function<void(unsigned thread, std::string_view rel)> before_listing;
};

// Counts below the open folder `top`. Below it, symbolic links and mount
// points (mounts.h) are neither counted nor entered; each folder is opened
// relative to `top` with no link followed on the way, so a folder swapped
// for a link meanwhile is not entered. A wide or deep tree costs memory,
// never file descriptors or thread stack. Runs on the caller's thread plus
// helpers it joins before returning. A thread whose walk fails (it throws:
// out of memory) stops the whole walk, as its counts would be short; once
// every helper has ended, the first such failure is thrown to the caller.
TreeCounts count_tree(const OpenDir& top, const TreeCountLimits& limits = {});

// Bytes of the file at `path`, or the sum over every file below the folder at
// `path` (count_tree). Links are never followed and count 0 (the path itself
// included); what cannot be read counts 0; a folder on a kernel pseudo file
// system (proc, sysfs, ...) counts 0. Fails only as count_tree does (a
// walking thread's failure, thrown). Any thread; blocks for as long as the
// walk takes.
std::uint64_t dir_size_recursive(const std::string& path);

}  // namespace platform

/*
 * Turns a user-supplied path into folder counts: dir_stats checks the path and that it names a
 * folder, then passes the validated form to count_dir_tree, which opens it and runs the platform
 * walk.
 */
#include "engines/fileops/dir_stats.h"

#include "core/path_guard.h"
#include "core/thread_budget.h"
#include "platform/dir_reader.h"
#include "platform/dir_size.h"

namespace fileops {

DirStats count_dir_tree(const std::string& folder, std::uint64_t entry_limit, unsigned threads) {
  auto top = platform::open_dir(folder, true);
  if (!top) {
    DirStats unreadable;
    // A failed open is reported inside the counts as one error, so dir_stats returns a value, not
    // an error text, if the folder vanishes after its type check.
    unreadable.errors = 1;
    return unreadable;
  }
  platform::TreeCountLimits limits;
  limits.entry_limit = entry_limit;
  limits.threads = threads == 0 ? core::scan_workers() : threads;
  return platform::count_tree(*top, limits);
}

std::expected<DirStats, std::string> dir_stats(std::string_view path, std::uint64_t entry_limit) {
  auto valid = guard::validate_user_path(path);
  if (!valid) return std::unexpected(valid.error());
  platform::PathInfo info;
  if (platform::stat_path(*valid, true, info) != 0 || info.kind != platform::EntryKind::directory)
    return std::unexpected(std::string(kNotADirectory));
  return count_dir_tree(*valid, entry_limit);
}

}  // namespace fileops

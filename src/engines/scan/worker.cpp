/*
 * Tries the back ends in order and keeps the first tree one returns; a root with the recycle bin
 * marker skips them all. Exceptions end here, so a caller sees failure, or an empty chain, only as
 * an empty optional.
 */
#include "engines/scan/worker.h"

#include <array>

#include "engines/scan/activity.h"
#include "engines/scan/arena_sink.h"
#include "engines/scan/native_walk.h"
#include "engines/scan/walker.h"

namespace scanner {

// The root is a folder like any other scan's root, with nothing below it.
ScanTree recycle_bin_tree(std::string_view root) {
  ArenaSink sink(ScanConfig{}, NodeLimits{1, 1, 1}, 1);
  sink.root(root);
  return sink.finish(ScanStatus::completed);
}

std::optional<ScanTree> run_scan_worker_with(ScanConfig config, ProgressSink progress,
                                             std::span<const BackEnd> chain) {
  std::optional<ScanTree> tree;
  // Calling an empty std::function throws, so a no-op stands in for a missing callback.
  if (!progress) progress = [](std::uint64_t, std::uint64_t, std::uint64_t, std::string_view) {};
  try {
    if (config.activity) config.activity->mark_progress();
    if (config.root.find(kRecycleBinMarker) != std::string::npos) {
      tree = recycle_bin_tree(config.root);
    } else {
      for (const BackEnd& back_end : chain) {
        try {
          // A throw skips both the assignment and the break, leaving `tree` empty for the next
          // attempt.
          tree = back_end(config, progress);
          break;
        } catch (...) {
          // A failed back end is never reported; the next one starts afresh.
        }
      }
    }
  } catch (...) {
    tree.reset();
  }
  progress = nullptr;
  return tree;
}

std::optional<ScanTree> run_scan_worker(ScanConfig config, ProgressSink progress) {
  // Built once, on the first call; the lambdas select the two-argument overloads, since an
  // overloaded name alone would be ambiguous.
  static const std::array<BackEnd, 3> chain{
      BackEnd([](const ScanConfig& c, const ProgressSink& p) { return scan_native_parallel(c, p); }),
      BackEnd([](const ScanConfig& c, const ProgressSink& p) { return scan_walk_parallel(c, p); }),
      BackEnd([](const ScanConfig& c, const ProgressSink& p) { return scan_walk_sequential(c, p); }),
  };
  return run_scan_worker_with(std::move(config), std::move(progress), chain);
}

}  // namespace scanner

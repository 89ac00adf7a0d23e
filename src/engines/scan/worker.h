// The body of a scan's "scan-worker" thread: picks the back end, falls back to
// the next one when a back end fails, and hands back exactly one tree.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "engines/scan/tree.h"

namespace scanner {

// Walks config.root. A root containing "$Recycle.Bin" gives the root node
// alone; otherwise the native enumerator runs, then the parallel walker when
// it fails, then the sequential walker when that fails too. Never throws:
// nothing comes back only when every back end failed. `progress` is released
// before the function returns, so a channel behind it closes once the walk's
// threads are done with it.
std::optional<ScanTree> run_scan_worker(ScanConfig config, ProgressSink progress);

// One back end as the worker tries it; a failure is an exception.
using BackEnd = std::function<ScanTree(const ScanConfig&, const ProgressSink&)>;

// The fallback chain with the back ends given, in order (tests inject failing
// ones). Every failure is swallowed; a failed attempt's diagnostics stay.
std::optional<ScanTree> run_scan_worker_with(ScanConfig config, ProgressSink progress, std::span<const BackEnd> chain);

// The root node alone, for a root inside the Recycle Bin.
ScanTree recycle_bin_tree(std::string_view root);

inline constexpr std::string_view kRecycleBinMarker = "$Recycle.Bin";

}  // namespace scanner

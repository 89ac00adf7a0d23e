// The body of a scan's "scan-worker" thread: picks the back end, falls back to
// the next one when a back end fails, and hands back exactly one tree.
#pragma once

#include <optional>

#include "scanner/tree.h"

namespace scanner {

// Walks config.root. A root containing "$Recycle.Bin" gives the root node
// alone; otherwise the native enumerator runs, then the parallel walker when
// it fails, then the sequential walker when that fails too. Never throws:
// nothing comes back only when every back end failed. `progress` is released
// before the function returns, so a channel behind it closes once the walk's
// threads are done with it.
std::optional<ScanTree> run_scan_worker(ScanConfig config, ProgressSink progress);

}  // namespace scanner

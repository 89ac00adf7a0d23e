// The native parallel enumerator, the first back end a scan tries: a pool of
// worker_count() threads walks the tree, each from its own stack of
// directories (newest first, so the walk goes deep and few parent folders
// are held open at once, which lets most folders be opened relative to their
// parent), sharing part of it through one queue whenever another worker
// has run out of work; each worker lists
// a directory with the platform's reader (names, sizes and times straight
// from the listing, nothing opened per file) and hands that directory's
// children to the sink in one call. Node order therefore depends on
// scheduling; every parent still precedes its children.
#pragma once

#include "engines/scan/arena.h"
#include "engines/scan/tree.h"
#include "engines/scan/walk_sink.h"

namespace scanner {

// Throws when a worker failed or could not be started; the scan worker then
// moves on to the next back end.
ScanTree scan_native_parallel(const ScanConfig& config, const ProgressSink& progress);
ScanTree scan_native_parallel(const ScanConfig& config, const ProgressSink& progress, const NodeLimits& limits,
                              unsigned workers);

// The walk itself, into any sink made for at least `workers` lanes; worker i
// adds through lane i. Calls sink.root first and never sink.finish: returns
// how the walk ended, for the caller to finish the sink with. Throws as
// above.
ScanStatus walk_native(const ScanConfig& config, const ProgressSink& progress, unsigned workers, WalkSink& sink);

}  // namespace scanner

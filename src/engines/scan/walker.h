// The two walker back ends. Both build nodes on the calling thread in one
// depth-first, pre-order sequence (a directory's node before its contents,
// each directory's entries in listing order), so the same file system state
// always gives the same arena. They differ in who reads the directories:
//  - scan_walk_parallel lists the subdirectories of every directory it enters
//    ahead of time on a pool of worker_count() threads;
//  - scan_walk_sequential lists each directory on the calling thread when it
//    gets there, under tighter node and entry limits.
// Both always return a tree; a failure inside is an exception, which the scan
// worker treats as the back end failing.
#pragma once

#include "engines/scan/arena.h"
#include "engines/scan/tree.h"

namespace scanner {

ScanTree scan_walk_parallel(const ScanConfig& config, const ProgressSink& progress);
ScanTree scan_walk_sequential(const ScanConfig& config, const ProgressSink& progress);

// Same walks with the node limits given (tests use small ones).
ScanTree scan_walk_parallel(const ScanConfig& config, const ProgressSink& progress, const NodeLimits& limits);
ScanTree scan_walk_sequential(const ScanConfig& config, const ProgressSink& progress, const NodeLimits& limits);

// Threads of the parallel back ends: min(logical processors, 8), 4 when the
// count is unknown.
unsigned worker_count();

}  // namespace scanner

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
#include "engines/scan/walk_sink.h"

namespace scanner {

ScanTree scan_walk_parallel(const ScanConfig& config, const ProgressSink& progress);
ScanTree scan_walk_sequential(const ScanConfig& config, const ProgressSink& progress);

// Same walks with the node limits given (tests use small ones).
ScanTree scan_walk_parallel(const ScanConfig& config, const ProgressSink& progress, const NodeLimits& limits);
ScanTree scan_walk_sequential(const ScanConfig& config, const ProgressSink& progress, const NodeLimits& limits);

// The walks themselves, into any sink, through add_item on the calling
// thread; they stop after `entry_limit` entries or once the sink is full. They call sink.root first and never sink.finish:
// they return how the walk ended, for the caller to finish the sink with.
ScanStatus walk_parallel(const ScanConfig& config, const ProgressSink& progress, std::uint64_t entry_limit,
                         WalkSink& sink);
ScanStatus walk_sequential(const ScanConfig& config, const ProgressSink& progress, std::uint64_t entry_limit,
                           WalkSink& sink);

// Threads of the parallel back ends: min(logical processors, 8), 4 when the
// count is unknown.
unsigned worker_count();

}  // namespace scanner

// The one place that sizes the program's threads: the scan's walkers and its
// oneTBB arena, the blocking pool of the asynchronous commands, and the stack
// of every thread started detached.
#pragma once

#include <cstddef>

namespace core {

// Threads one walk lists directories with (the native walker's workers, the
// read-ahead arena): the logical processors, at most 8, 4 when unknown.
unsigned scan_workers();

// Threads the blocking pool may start for asynchronous commands; they start
// on demand, so an idle program holds none.
inline constexpr std::size_t kBlockingPoolThreads = 64;

// Stack of a thread started detached (scan, scan monitor, later searches).
inline constexpr std::size_t kDetachedThreadStack = 2 * 1024 * 1024;

}  // namespace core

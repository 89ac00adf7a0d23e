// The one place that sizes the program's threads: the scan's walkers and its
// read-ahead pool, the duplicate search's walk and hashing pool, the folder
// statistics walk, the blocking pool of the asynchronous commands, and the
// stack of every thread started detached.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace core {

// Threads one walk lists directories with (the native walker's workers, the
// read-ahead pool, the duplicate search's walk, the folder statistics walk):
// the logical processors, at most 8, 4 when unknown.
unsigned scan_workers();

// Hashing threads of one duplicate search for a machine reporting `cpus`
// logical processors: 2 when it reports none, 1 for one, else one fewer than
// it has, at most 4 (one processor is left to the rest of the system).
unsigned dup_hash_threads(unsigned cpus);
// The same for this machine.
unsigned dup_hash_threads();

// Threads the blocking pool may start for asynchronous commands; they start
// on demand, so an idle program holds none.
inline constexpr std::size_t kBlockingPoolThreads = 64;
// Of those, how many may wait at once on long work (uninstallers and their
// re-checks, package-manager runs, the network): the rest stay for the
// listings and queries, which never queue behind long work.
inline constexpr std::size_t kBlockingPoolSlowThreads = 48;

// Starts up to `wanted` threads running `body` into `threads`, as many as
// the system gives: the first start that fails ends the starting. Gives how
// many started.
template <typename Body>
unsigned start_threads(std::vector<std::thread>& threads, unsigned wanted, const Body& body) {
  threads.reserve(threads.size() + wanted);
  unsigned started = 0;
  for (; started < wanted; ++started) {
    try {
      threads.emplace_back(body);
    } catch (const std::system_error&) {
      break;
    }
  }
  return started;
}

// Stack of a thread started detached (scan, scan monitor, duplicate search).
inline constexpr std::size_t kDetachedThreadStack = 2 * 1024 * 1024;

}  // namespace core

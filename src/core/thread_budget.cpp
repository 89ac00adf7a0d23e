/*
 * Turns the processor count the platform reports into capped thread counts, with fixed fallbacks
 * for a count of zero.
 */
#include "core/thread_budget.h"

#include <algorithm>

#include "platform/system_info.h"

namespace core {

namespace {
constexpr unsigned kMaxScanWorkers = 8;
constexpr unsigned kScanWorkersWhenUnknown = 4;
}  // namespace

unsigned scan_workers() {
  const unsigned reported = platform::logical_cpu_count();
  if (reported == 0) return kScanWorkersWhenUnknown;
  return std::min(reported, kMaxScanWorkers);
}

unsigned dup_hash_threads(unsigned cpus) {
  if (cpus == 0) return 2;
  if (cpus == 1) return 1;
  // Zero has returned above, so the subtraction cannot wrap; 4 processors give 3, 16 give 4.
  return std::min(cpus - 1, 4u);
}

unsigned dup_hash_threads() { return dup_hash_threads(platform::logical_cpu_count()); }

}  // namespace core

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

}  // namespace core

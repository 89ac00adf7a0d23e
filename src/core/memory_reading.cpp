#include "core/memory_reading.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/processes.h"

namespace core {

namespace {

constexpr auto kMemoryReadingLife = std::chrono::seconds(10);

struct MemoryCache {
  std::mutex lock;
  std::optional<platform::MonotonicInstant> read_at;
  std::uint64_t value = 0;
};

// Process-wide on purpose: back ends ask often and the reading is cheap to share.
MemoryCache& memory_cache() {
  static MemoryCache cache;
  return cache;
}

}  // namespace

std::uint64_t available_memory() {
  MemoryCache& cache = memory_cache();
  std::lock_guard hold(cache.lock);
  const auto now = platform::monotonic_now();
  if (!cache.read_at || now - *cache.read_at >= kMemoryReadingLife) {
    cache.value = std::max(platform::read_memory_totals().available, kMinAvailableMemory);
    cache.read_at = now;
  }
  return cache.value;
}

}  // namespace core

#include "core/size_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "platform/clock.h"
#include "platform/system_info.h"

namespace scanner {

namespace {

constexpr std::array<std::string_view, 6> kUnits{"B", "KB", "MB", "GB", "TB", "PB"};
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

std::string format_size_human(std::uint64_t bytes) {
  if (bytes == 0) return "0 B";
  const auto exponent = static_cast<std::uint64_t>(std::floor(std::log2(static_cast<double>(bytes)) / 10.0));
  if (exponent == 0) return fmt::format("{} {}", bytes, kUnits[0]);
  const std::size_t unit = std::min<std::uint64_t>(exponent, kUnits.size() - 1);
  const double value = static_cast<double>(bytes) / std::ldexp(1.0, static_cast<int>(10 * unit));
  // Round half to even on the exact binary value, as fixed two-decimal
  // formatting of a double does.
  return fmt::format("{:.2f} {}", value, kUnits[unit]);
}

std::uint64_t available_memory() {
  MemoryCache& cache = memory_cache();
  std::lock_guard hold(cache.lock);
  const auto now = platform::monotonic_now();
  if (!cache.read_at || now - *cache.read_at >= kMemoryReadingLife) {
    cache.value = std::max(platform::read_available_memory(), kMinAvailableMemory);
    cache.read_at = now;
  }
  return cache.value;
}

}  // namespace scanner

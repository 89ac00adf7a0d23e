// Wall-clock and monotonic time.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

using MonotonicInstant = std::chrono::steady_clock::time_point;

inline MonotonicInstant monotonic_now() { return std::chrono::steady_clock::now(); }

// Seconds since the Unix epoch.
std::uint64_t unix_seconds_now();

}  // namespace platform

// The cached reading of free memory that sizes every scan's arena (and later
// the duplicate finder's buffers).
#pragma once

#include <cstdint>

namespace core {

// Available physical memory in bytes, never below kMinAvailableMemory. One
// process-wide reading, refreshed when it is 10 s old; callers on any thread
// wait for a refresh under the cache's lock.
std::uint64_t available_memory();

inline constexpr std::uint64_t kMinAvailableMemory = 256ULL * 1024 * 1024;

}  // namespace core

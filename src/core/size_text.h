// Byte counts as text, and the cached reading of free memory that sizes every
// scan's arena. Both are used well beyond the scanner (results, search rows,
// downloads, duplicates).
#pragma once

#include <cstdint>
#include <string>

namespace scanner {

// 1024-based units: "0 B", "1023 B", "1.00 KB", "1.12 KB", "1024.00 KB",
// "1.00 MB" ... up to "PB". The unit comes from floor(log2(n) / 10), so a
// value just below a power of 1024 keeps the lower unit. Any thread.
std::string format_size_human(std::uint64_t bytes);

// Available physical memory in bytes, never below kMinAvailableMemory. One
// process-wide reading, refreshed when it is 10 s old; callers on any thread
// wait for a refresh under the cache's lock.
std::uint64_t available_memory();

inline constexpr std::uint64_t kMinAvailableMemory = 256ULL * 1024 * 1024;

}  // namespace scanner

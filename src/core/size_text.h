// Byte counts as text, as every result, search row and list shows them.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// 1024-based units: "0 B", "1023 B", "1.00 KB", "1.12 KB", "1024.00 KB",
// "1.00 MB" ... up to "PB". The unit comes from floor(log2(n) / 10), so a
// value just below a power of 1024 keeps the lower unit. Any thread.
std::string format_size_human(std::uint64_t bytes);

}  // namespace core

// Asking the kernel for memory ahead of its first use.
#pragma once

#include <cstddef>

namespace platform {

// Backs the whole pages inside [begin, begin + bytes) with writable memory
// now, so that first writes there later do not stop to fault. Contents stay
// as they are. Where the kernel cannot do it (too old, short of memory) the
// range is left alone and later writes fault as usual. Any thread, also
// while others write to the range.
void populate_for_write(void* begin, std::size_t bytes);

}  // namespace platform

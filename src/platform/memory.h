// Asking the kernel for memory ahead of its first use, and giving freed
// memory back.
#pragma once

#include <cstddef>

namespace platform {

// Backs the whole pages inside [begin, begin + bytes) with writable memory
// now, so that first writes there later do not stop to fault. Contents stay
// as they are. Where the kernel cannot do it (too old, short of memory) the
// range is left alone and later writes fault as usual. Any thread, also
// while others write to the range.
void populate_for_write(void* begin, std::size_t bytes);

// Gives the free pages of every heap arena back to the kernel. Threads that
// allocate in bursts (a scan's workers, a duplicate search) leave free
// blocks in arenas of their own, which stay resident until then. Any
// thread; walks every arena, so call it once a burst is over.
void return_free_memory();

}  // namespace platform

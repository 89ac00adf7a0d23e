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

// Whole pages of their own, zero-filled and backed only once written:
// `bytes` of them (rounded up to whole pages), or nullptr when the kernel
// refuses. For a large reservation that is mostly never written, such as
// the scan's node arena: the heap maps such a block the same way, but a
// sanitizer's heap also writes its shadow of every byte when the block is
// made and again when it is freed, which cost a sanitizer build seconds for
// each scan's gigabyte of room. The pages are not scanned for pointers by
// the leak checker, so they must hold none to heap blocks. Give them back
// with unmap_pages and the same size.
void* map_pages(std::size_t bytes);
void unmap_pages(void* begin, std::size_t bytes);

// Gives the free pages of every heap arena back to the kernel. Threads that
// allocate in bursts (a scan's workers, a duplicate search) leave free
// blocks in arenas of their own, which stay resident until then. Any
// thread; walks every arena, so call it once a burst is over.
void return_free_memory();

}  // namespace platform

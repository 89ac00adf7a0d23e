/*
 * Maps, pre-faults and unmaps anonymous pages, and hands free heap memory back to the system.
 */
#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace platform {

void populate_for_write(void* begin, std::size_t bytes) {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Rounded inwards, so only pages wholly inside the range are touched. With 4096-byte pages,
  // begin 5000 and 10000 bytes give 8192 to 12288, one page; a range holding no whole page returns
  // below.
  const auto from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(page - 1);
  if (to <= from) return;
  // Best effort: an error leaves the pages to fault in on first write.
  (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

void* map_pages(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return map == MAP_FAILED ? nullptr : map;
}

void unmap_pages(void* begin, std::size_t bytes) {
  if (begin != nullptr && bytes != 0) (void)::munmap(begin, bytes);
}

void return_free_memory() { (void)::malloc_trim(0); }

}  // namespace platform

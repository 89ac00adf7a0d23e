// Making pages ahead of use: the range's pages become resident, what the
// range holds is kept, and ranges that hold no whole page are left alone.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory.h"

namespace {

std::size_t resident_pages(void* base, std::size_t pages, std::size_t page) {
  std::vector<unsigned char> in(pages);
  if (::mincore(base, pages * page, in.data()) != 0) return 0;
  std::size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

TEST(PopulateForWrite, MakesWholePagesAndKeepsContents) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = 16;
  void* map = ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* base = static_cast<char*>(map);
  ASSERT_EQ(resident_pages(base, pages, page), 0u);

  std::memcpy(base + 10, "kept", 4);  // page 0 is now resident and holds text
  platform::populate_for_write(base + page + 1, page - 2);  // inside page 1: no whole page
  EXPECT_EQ(resident_pages(base, pages, page), 1u);

  platform::populate_for_write(base + 5, 8 * page);  // pages 1 to 7 whole, 0 and 8 in part
  std::size_t now = resident_pages(base, pages, page);
  if (now == 1u) GTEST_SKIP() << "this kernel cannot populate ranges (before Linux 5.14)";
  EXPECT_EQ(now, 8u);
  EXPECT_EQ(std::memcmp(base + 10, "kept", 4), 0);
  for (std::size_t i = page; i < 8 * page; ++i) ASSERT_EQ(base[i], 0) << i;
  ::munmap(map, pages * page);
}

// Pages of their own: none when none are asked for; otherwise whole pages,
// zero, writable to the last byte asked for, and resident only once written.
TEST(MapPages, GivesZeroedPagesBackedOnlyOnceWritten) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_EQ(platform::map_pages(0), nullptr);
  const std::size_t bytes = 8 * page + 1;  // nine pages, the last in part
  auto* base = static_cast<char*>(platform::map_pages(bytes));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % page, 0u);
  EXPECT_EQ(resident_pages(base, 9, page), 0u);
  base[bytes - 1] = 'z';
  base[0] = 'a';
  EXPECT_EQ(resident_pages(base, 9, page), 2u);
  for (std::size_t i = 1; i < bytes - 1; ++i) ASSERT_EQ(base[i], 0) << i;
  platform::unmap_pages(base, bytes);
  platform::unmap_pages(nullptr, bytes);  // nothing to give back
}

}  // namespace

#include "core/memory_reading.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

TEST(AvailableMemory, NeverBelowTheFloorAndCachedBetweenCalls) {
  const std::uint64_t first = core::available_memory();
  EXPECT_GE(first, core::kMinAvailableMemory);
  // A second call within the cache's life gives the same reading.
  EXPECT_EQ(core::available_memory(), first);
}

}  // namespace

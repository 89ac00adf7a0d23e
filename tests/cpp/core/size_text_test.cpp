/*
 * Pins the exact text core::format_size_human gives for byte counts from 0 to UINT64_MAX.
 */
#include "core/size_text.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(FormatSizeHuman, MatchesTheDocumentedExamples) {
  // PB is the last unit, so larger counts only grow the number: 2^60 / 2^50 gives 1024.00 PB.
  const std::vector<std::pair<std::uint64_t, std::string>> cases{
      {0, "0 B"},
      {1, "1 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1152, "1.12 KB"},  // exact half rounds to the even digit
      {1536, "1.50 KB"},
      {1000000, "976.56 KB"},
      {1048575, "1024.00 KB"},  // just below 1 MiB keeps the lower unit
      {1048576, "1.00 MB"},
      {1234567890, "1.15 GB"},
      {std::uint64_t{1} << 40, "1.00 TB"},
      {std::uint64_t{1} << 60, "1024.00 PB"},
      {UINT64_MAX, "16384.00 PB"},
  };
  for (const auto& [bytes, text] : cases) {
    // A failed EXPECT_EQ shows both texts but not the value of bytes; the trace adds it.
    SCOPED_TRACE(bytes);
    EXPECT_EQ(core::format_size_human(bytes), text);
  }
}

}  // namespace

/*
 * Checks the used bytes, percentage and display name worked out for a volume row, including sizes
 * that make no sense.
 */
#include "engines/drives/volumes.h"

#include <gtest/gtest.h>

namespace {

// Decimal gigabyte; the ull suffix keeps the product in 64 bits.
constexpr std::uint64_t kGB = 1000ull * 1000 * 1000;

TEST(VolumeRows, PercentAndNames) {
  struct Case {
    platform::VolumeEntry entry;
    std::string name;
    std::uint64_t used, pct;
  };
  // An empty label falls back to the path. With 150 free of 100, used must be 0, as the unsigned
  // subtraction would wrap.
  const Case cases[] = {
      {{"/", "", 500 * kGB, 125 * kGB}, "/", 375 * kGB, 75},
      {{"/data", "Data", 1000, 875}, "Data", 125, 13},  // 12.5 % rounds away from zero
      {{"/x", "", 1000, 996}, "/x", 4, 0},              // 0.4 %
      {{"/y", "", 0, 0}, "/y", 0, 0},                   // size unreadable
      {{"/z", "", 100, 150}, "/z", 0, 0},               // more free than total
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.path);
    auto row = drives::volume_row(c.entry);
    EXPECT_EQ(row.name, c.name);
    EXPECT_EQ(row.used, c.used);
    EXPECT_EQ(row.percent_full, c.pct);
  }
}

}  // namespace

/*
 * Pushes more lines than either bounded log keeps, then checks that the snapshot runs oldest to
 * newest with the earliest gone: 150 pushes leave 51 to 150, 1,200 leave 201 to 1200.
 */
#include "engines/scan/bounded_logs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/scan/tree.h"

namespace {

TEST(BoundedLogs, KeepOnlyTheNewestTexts) {
  scanner::DiagnosticsLog log;
  for (int i = 1; i <= 150; ++i) log.push("line " + std::to_string(i));
  const auto lines = log.snapshot();
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.front(), "line 51");
  EXPECT_EQ(lines.back(), "line 150");

  scanner::RecentPaths recent;
  for (int i = 1; i <= 1200; ++i) recent.push("p" + std::to_string(i));
  const auto texts = recent.snapshot();
  ASSERT_EQ(texts.size(), 1000u);
  EXPECT_EQ(texts.front(), "p201");
  EXPECT_EQ(texts.back(), "p1200");
}

}  // namespace

/*
 * Builds small trees in memory, computes their insights against a fixed clock and compares the
 * JSON made from them. The cases cover which folders are listed as largest and in what order, how
 * files fall into age buckets, and how percentages round. No disk is read, so each expected index
 * follows from the order of the builder calls.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/scan/arena_builder.h"
#include "engines/scan/scan_insights.h"
#include "cmds/scan_json.h"
#include "ipc/reply.h"

namespace {

using nlohmann::json;

// A fixed "now" in seconds, so that file ages depend on the test data and not on the day of the
// run.
constexpr std::uint64_t kNow = 2'000'000'000;

// B holds 50 bytes, more than C with 30, but lies inside A, whose 60 bytes already include it, so
// it is left out. The folder of size 0 is not listed. "dirs" counts the folder itself: A and B
// make 2.
TEST(ScanInsights, TopDirsSkipFoldersInsideChosenOnes) {
  testsupport::ArenaBuilder b("/r");
  auto a = b.dir(0, "A");
  auto ab = b.dir(a, "B");
  b.file(ab, "big", 50);
  b.file(a, "a1", 10);
  auto c = b.dir(0, "C");
  b.file(c, "c1", 30);
  b.file(0, "loose", 10);
  b.dir(0, "empty");
  auto out = cmds::insights_json(scan::scan_insights(b.finish(), kNow));
  EXPECT_EQ(ipc::dump_json(out["top_dirs"]),
            R"([{"dirs":2,"files":2,"idx":1,"name":"A","path":"/r/A","pct":60.0,"size":60,"size_human":"60 B"},)"
            R"({"dirs":1,"files":1,"idx":5,"name":"C","path":"/r/C","pct":30.0,"size":30,"size_human":"30 B"}])");
  EXPECT_EQ(out["total_size"], 100u);
}

TEST(ScanInsights, EqualSizesAreOrderedByArenaIndex) {
  // Nine equal disjoint folders and a parent whose one subfolder holds all of
  // it: the parent (smaller index) wins and keeps the subfolder out, and of
  // the nine only the eight first in arena order are listed.
  testsupport::ArenaBuilder b("/r");
  // outer is created first to get the smaller index; it and inner both hold 5 bytes, so only the
  // index decides between them.
  auto outer = b.dir(0, "outer");
  auto inner = b.dir(outer, "inner");
  b.file(inner, "f", 5);
  std::vector<std::uint32_t> same;
  for (int i = 0; i < 9; ++i) {
    same.push_back(b.dir(0, "d" + std::to_string(i)));
    b.file(same.back(), "f", 5);
  }
  auto out = cmds::insights_json(scan::scan_insights(b.finish(), kNow));
  std::vector<std::uint64_t> idx;
  for (const auto& row : out["top_dirs"]) idx.push_back(row["idx"]);
  std::vector<std::uint64_t> expected{outer};
  // The list ends at eight rows: outer and the first seven of the nine equal folders.
  expected.insert(expected.end(), same.begin(), same.begin() + 7);
  EXPECT_EQ(idx, expected);
}

TEST(ScanInsights, AgeBucketsAtTheirBounds) {
  struct Case {
    std::uint64_t mtime;
    std::string bucket;
  };
  // The bounds are 30, 180 and 365 days in seconds, and an age exactly on a bound belongs to the
  // older bucket: 2,591,999 is still "lt_1m", 2,592,000 is "1m_6m". A time of 0 is unknown, and
  // one in the future counts as new.
  const std::vector<Case> cases = {
      {kNow - 2'591'999, "lt_1m"},  {kNow - 2'592'000, "1m_6m"},  {kNow - 15'552'000, "6m_12m"},
      {kNow - 31'536'000, "gt_1y"}, {0, "unknown"},                {kNow + 100, "lt_1m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bucket);
    testsupport::ArenaBuilder b("/r");
    b.file(0, "f", 1, c.mtime);
    auto out = cmds::insights_json(scan::scan_insights(b.finish(), kNow));
    // Buckets without files are left out, so one file gives one entry.
    ASSERT_EQ(out["ages"].size(), 1u);
    EXPECT_EQ(out["ages"][0], (json{{"key", c.bucket}, {"count", 1}, {"size", 1}, {"pct", 100.0}}));
    EXPECT_EQ(out["old_files"]["count"], c.bucket == "gt_1y" ? 1 : 0);
  }
}

// A file of 0 bytes still counts in its bucket, while the total of 0 must give 0.0 percent instead
// of a division by zero.
TEST(ScanInsights, EmptyFilesAndZeroTotals) {
  testsupport::ArenaBuilder b("/r");
  b.file(0, "empty", 0, kNow);
  auto out = cmds::insights_json(scan::scan_insights(b.finish(), kNow));
  EXPECT_EQ(ipc::dump_json(out),
            R"({"ages":[{"count":1,"key":"lt_1m","pct":0.0,"size":0}],)"
            R"("old_files":{"count":0,"pct":0.0,"size":0},"top_dirs":[],"total_size":0})");
}

TEST(ScanInsights, PercentRoundsToOneDecimal) {
  EXPECT_EQ(scan::percent_of(1, 3), 33.3);
  EXPECT_EQ(scan::percent_of(2, 3), 66.7);
  EXPECT_EQ(scan::percent_of(3, 3), 100.0);
  EXPECT_EQ(scan::percent_of(5, 0), 0.0);
}

}  // namespace

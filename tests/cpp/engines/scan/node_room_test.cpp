// At the node limit the arena never grows past the room it reserved: every
// worker may be adding a folder when the limit is reached, and a folder may
// be larger than the slack, so a folder that would not fit is refused whole.
// A grown array would hold the old and the doubled copy at once. The limit
// is small here (100 nodes) so the tests are quick; the rule is the same at
// the millions a real scan reserves. Run in the sanitizer build.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engines/scan/arena_sink.h"
#include "scan_fixture.h"

namespace {

using scanner_test::make_config;
using scanner_test::ProgressLog;
using scanner_test::TreeBuilder;
using scanner::ArenaSink;
using scanner::ChildSpec;
using scanner::kLimitSlack;
using scanner::kNoNode;
using scanner::kNodeDirectory;
using scanner::kNodeFile;
using scanner::ScanStatus;
using scanner::ScanTree;

constexpr std::uint64_t kLimit = 100;
constexpr scanner::NodeLimits kSmall{kLimit + kLimitSlack, kLimit, UINT64_MAX};

// Lanes keep adding folders of 700 files while the sink is not full, the
// way workers check the limit before they list a folder and add it after.
TEST(NodeRoom, LanesAtTheLimitNeverMoveTheArena) {
  constexpr unsigned kLanes = 6;
  ArenaSink sink(scanner::ScanConfig{}, kSmall, kLanes);
  sink.root("/r");
  std::vector<ChildSpec> lane_dirs;
  std::vector<std::string> names;
  for (unsigned lane = 0; lane < kLanes; ++lane) names.push_back("l" + std::to_string(lane));
  for (const auto& name : names) lane_dirs.push_back({name, kNodeDirectory, 0, 0});
  const std::uint32_t first = sink.add_folder(0, 0, "/r", lane_dirs);
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    threads.emplace_back([&, lane] {
      const std::vector<ChildSpec> files(700, ChildSpec{"f.bin", kNodeFile, 1, 0});
      while (!sink.full())
        if (sink.add_folder(lane, first + lane, "/r/" + names[lane], files) == kNoNode) ++refused;
    });
  }
  for (auto& t : threads) t.join();
  const ScanTree tree = sink.finish(ScanStatus::limit_reached);
  EXPECT_EQ(tree.nodes.capacity(), kSmall.reserve);
  EXPECT_LE(tree.nodes.size(), kSmall.reserve);
  EXPECT_GT(tree.nodes.size(), kLimit);
  EXPECT_EQ(tree.total_files + tree.total_dirs, tree.nodes.size());
}

// A folder larger than the whole room: refused whole, and the sink is full.
TEST(NodeRoom, AFolderLargerThanTheRoomIsRefusedWhole) {
  ArenaSink sink(scanner::ScanConfig{}, kSmall, 1);
  sink.root("/r");
  const std::vector<ChildSpec> files(kLimit + kLimitSlack, ChildSpec{"f", kNodeFile, 1, 0});
  EXPECT_EQ(sink.add_folder(0, 0, "/r", files), kNoNode);
  EXPECT_TRUE(sink.full());
  const ScanTree tree = sink.finish(ScanStatus::limit_reached);
  EXPECT_EQ(tree.nodes.size(), 1u);
  EXPECT_EQ(tree.nodes.capacity(), kSmall.reserve);
}

// The walk with several workers: folders of 1,500 files, one of them larger
// than the room. The walk stops at the limit, the tree is sound and the
// arena still has the capacity it reserved.
TEST(NodeRoom, TheParallelWalkStopsWithinItsReservation) {
  TreeBuilder tb;
  for (int d = 0; d < 4; ++d)
    for (int f = 0; f < 1500; ++f) tb.file("root/d" + std::to_string(d) + "/f" + std::to_string(f), 1);
  for (std::uint64_t f = 0; f < kLimit + kLimitSlack; ++f) tb.file("root/huge/f" + std::to_string(f), 1);
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    ProgressLog progress;
    auto config = make_config((tb.base() / "root").string(), false);
    const ScanTree tree = scanner::scan_native_parallel(config, progress.sink(), kSmall, workers);
    EXPECT_EQ(tree.scan_status, ScanStatus::limit_reached);
    EXPECT_EQ(tree.nodes.capacity(), kSmall.reserve);
    EXPECT_EQ(tree.total_files + tree.total_dirs, tree.nodes.size());
    for (std::uint32_t i = 1; i < tree.nodes.size(); ++i) ASSERT_LT(tree.nodes[i].parent, i);
  }
}

}  // namespace

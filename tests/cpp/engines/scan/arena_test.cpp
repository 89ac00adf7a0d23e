/*
 * Checks the node arena below a scan: naming the root, appending and linking children, rolling
 * sizes and counts up, and storing names and nodes. A tree starts with push_root_node, grows by
 * append_child or append_children with parents before children, and is then moved into
 * finalize_tree. The later tests strain the storage itself and check that the limits derived from
 * memory stay within their bounds.
 */
#include "engines/scan/arena.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using scanner::kNoNode;

// A trailing separator is ignored, so "/data/Photos/" gives "Photos". Where the last part is no
// usable name, as in "/" or "/a/..", the whole path stands in.
TEST(RootNodeName, LastComponentOrTheWholePath) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/", "/"}, {"/home/ann", "ann"}, {"/data/Photos/", "Photos"}, {"/a/..", "/a/.."}, {"rel", "rel"}};
  for (const auto& [root, name] : cases) {
    SCOPED_TRACE(root);
    scanner::NodeArena arena;
    EXPECT_EQ(scanner::push_root_node(arena, root), 0u);
    EXPECT_EQ(arena.name_of(0), name);
    EXPECT_EQ(arena.nodes[0].dir_count, 1u);
    EXPECT_EQ(arena.nodes[0].parent, kNoNode);
  }
}

struct Finalised {
  scanner::ScanTree tree;
};

// Takes the arena over, so callers must not use it afterwards. The top files and extension
// counters are empty, which leaves the totals to come from the nodes alone.
scanner::ScanTree finalise(scanner::NodeArena&& arena, std::shared_ptr<scanner::ActivityRegistry> activity = nullptr) {
  auto top = std::make_shared<scanner::TopFilesList>();
  auto ext = std::make_shared<scanner::ExtensionCounters>();
  return scanner::finalize_tree(platform::monotonic_now(), std::move(arena), top, ext,
                                scanner::ScanStatus::limit_reached, activity);
}

TEST(FinalizeTree, RollsSizesAndCountsUpAndKeepsLinkOrder) {
  scanner::NodeArena arena;
  scanner::LastChildMap last;
  scanner::push_root_node(arena, "/r");
  const auto a = scanner::append_child(arena, last, 0, "a", scanner::kNodeDirectory, 0, 0);
  const auto b = scanner::append_child(arena, last, 0, "b", scanner::kNodeDirectory, 0, 0);
  const auto x = scanner::append_child(arena, last, a, "x", scanner::kNodeFile, 10, 5);
  const auto y = scanner::append_child(arena, last, a, "y", scanner::kNodeFile, 20, 0);
  const auto z = scanner::append_child(arena, last, b, "z", scanner::kNodeFile, 5, 0);
  // Appended to a after z went under b, so a's children are not neighbours in the array and y must
  // link across z.
  const auto w = scanner::append_child(arena, last, a, "w", scanner::kNodeFile, 0, 0);
  const auto tree = finalise(std::move(arena));
  EXPECT_EQ(tree.nodes[a].size, 30u);
  EXPECT_EQ(tree.nodes[a].file_count, 3u);
  EXPECT_EQ(tree.nodes[a].dir_count, 1u);
  EXPECT_EQ(tree.nodes[0].size, 35u);
  EXPECT_EQ(tree.nodes[0].file_count, 4u);
  // Folders count themselves: the root, a and b make 3, while a alone has 1.
  EXPECT_EQ(tree.nodes[0].dir_count, 3u);
  EXPECT_EQ(tree.total_dirs, 3u);
  EXPECT_EQ(tree.total_files, 4u);
  EXPECT_EQ(tree.total_size, 35u);
  EXPECT_EQ(tree.scan_status, scanner::ScanStatus::limit_reached);
  // Children in the order they were linked: x, y, w under a.
  EXPECT_EQ(tree.nodes[a].first_child, x);
  EXPECT_EQ(tree.nodes[x].next_sibling, y);
  EXPECT_EQ(tree.nodes[y].next_sibling, w);
  EXPECT_EQ(tree.nodes[w].next_sibling, kNoNode);
  EXPECT_EQ(tree.nodes[b].first_child, z);
  EXPECT_EQ(tree.nodes[x].depth, 2);
  EXPECT_EQ(tree.name_of(z), "z");
}

// A run appended at once must build the same nodes and links as appending
// its children one by one.
TEST(AppendChildren, MatchesChildByChildAppends) {
  const std::vector<scanner::ChildSpec> top{{"a", scanner::kNodeDirectory, 0, 0},
                                            {"f.txt", scanner::kNodeFile, 7, 9},
                                            {"b", scanner::kNodeDirectory, 0, 0}};
  const std::vector<scanner::ChildSpec> under_a{{"x", scanner::kNodeFile, 10, 5}, {"", scanner::kNodeFile, 0, 0}};
  scanner::NodeArena one_by_one;
  scanner::LastChildMap last;
  scanner::push_root_node(one_by_one, "/r");
  for (const auto& c : top) scanner::append_child(one_by_one, last, 0, c.name, c.node_type, c.size, c.mtime);
  for (const auto& c : under_a) scanner::append_child(one_by_one, last, 1, c.name, c.node_type, c.size, c.mtime);
  scanner::NodeArena runs;
  scanner::push_root_node(runs, "/r");
  EXPECT_EQ(scanner::append_children(runs, 0, top), 1u);
  // Parent 3 is "b". The return value is the next free index, and the following call gets 4 as
  // well because nothing was added.
  EXPECT_EQ(scanner::append_children(runs, 3, {}), 4u);  // an empty folder: nothing appended, no link
  EXPECT_EQ(scanner::append_children(runs, 1, under_a), 4u);
  ASSERT_EQ(runs.nodes.size(), one_by_one.nodes.size());
  for (std::uint32_t i = 0; i < runs.nodes.size(); ++i) {
    SCOPED_TRACE(i);
    const scanner::TreeNode& got = runs.nodes[i];
    const scanner::TreeNode& want = one_by_one.nodes[i];
    // Names are compared as text, since the two arenas keep them in separate pools.
    EXPECT_EQ(runs.name_of(i), one_by_one.name_of(i));
    EXPECT_EQ(std::tie(got.size, got.file_count, got.dir_count, got.mtime, got.parent, got.first_child,
                       got.next_sibling, got.depth, got.node_type),
              std::tie(want.size, want.file_count, want.dir_count, want.mtime, want.parent, want.first_child,
                       want.next_sibling, want.depth, want.node_type));
  }
  EXPECT_EQ(runs.nodes[3].first_child, kNoNode);
}

TEST(FinalizeTree, RootAloneAndProgressDuringLongRollUp) {
  scanner::NodeArena lone;
  scanner::push_root_node(lone, "/");
  const auto tree = finalise(std::move(lone));
  EXPECT_EQ(tree.total_dirs, 1u);
  EXPECT_EQ(tree.total_files, 0u);
  EXPECT_EQ(tree.total_size, 0u);
  EXPECT_EQ(tree.nodes[0].dir_count, 1u);

  // An old registry: the roll-up of 5,000 nodes must move its progress clock.
  auto activity = std::make_shared<scanner::ActivityRegistry>(platform::monotonic_now() - std::chrono::seconds(30));
  scanner::NodeArena big;
  scanner::LastChildMap last;
  scanner::push_root_node(big, "/r");
  for (int i = 1; i < 5000; ++i) scanner::append_child(big, last, 0, "f", scanner::kNodeFile, 1, 0);
  const auto rolled = finalise(std::move(big), activity);
  // Progress is kept in milliseconds since the registry's base, set 30 s in the past here. A value
  // of at least 30,000 therefore shows that the clock was moved during this test.
  EXPECT_GE(activity->last_progress_ms.load(), 30'000u);
  EXPECT_EQ(rolled.total_files, 4999u);
}

// The names come to about 3 MB, which the check on bytes_reserved shows to be more than one block.
// Early references must still read correctly after later blocks were added.
TEST(NamePool, KeepsNamesAcrossBlocks) {
  scanner::NamePool pool;
  std::vector<scanner::NameRef> refs;
  const std::string long_name(300, 'n');
  for (int i = 0; i < 10'000; ++i) refs.push_back(pool.add(long_name + std::to_string(i)));
  EXPECT_GT(pool.bytes_reserved(), scanner::NamePool::kBlockBytes);
  for (int i = 0; i < 10'000; i += 997) EXPECT_EQ(pool.view(refs[i]), long_name + std::to_string(i));
  EXPECT_EQ(pool.view(pool.add("")), "");
}

// Node arrays grow from heap room into pages of their own and back, moved
// and copied, without losing a node; a scan's whole reservation can be
// taken as room.
TEST(NodeRoom, NodesSurviveEveryKindOfRoom) {
  // The number of nodes that fill kNodePagesFrom bytes. Growing to three times that carries the
  // array well past the switch from heap room to pages.
  constexpr std::size_t kPerPagesRoom = scanner::kNodePagesFrom / sizeof(scanner::TreeNode);
  scanner::NodeVector nodes;
  for (std::size_t i = 0; i < 3 * kPerPagesRoom; ++i) {
    nodes.push_back(scanner::TreeNode{});
    // The index serves as a marker, so a lost or misplaced node shows up after the copy, move and
    // shrink.
    nodes.back().size = i;
  }
  // Must come before the move, which empties nodes. It also has to stay intact while the moved
  // array shrinks to 10.
  scanner::NodeVector copy = nodes;  // a copy of a large array
  scanner::NodeVector moved = std::move(nodes);
  moved.resize(10);
  moved.shrink_to_fit();  // back into heap room
  ASSERT_EQ(copy.size(), 3 * kPerPagesRoom);
  for (std::size_t i = 0; i < copy.size(); i += 101) ASSERT_EQ(copy[i].size, i);
  ASSERT_EQ(moved.size(), 10u);
  for (std::size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(moved[i].size, i);

  scanner::NodeVector reserved;
  reserved.reserve(scanner::parallel_limits().reserve);
  reserved.push_back(scanner::TreeNode{});
  // A default node has no parent, and constructing it in the reserved room must keep that value.
  EXPECT_EQ(reserved.front().parent, scanner::kNoNode);
  EXPECT_GE(reserved.capacity(), scanner::parallel_limits().reserve);
}

TEST(NodeLimits, FollowAvailableMemoryWithinTheirBounds) {
  const auto parallel = scanner::parallel_limits();
  const auto sequential = scanner::sequential_limits();
  // The exact limit depends on the machine's memory, so bounds are checked: 268,435,456 / 128 =
  // 2,097,152 nodes.
  EXPECT_GE(parallel.nodes, 2'097'152u);  // 256 MiB / 128 at the least
  EXPECT_LE(parallel.nodes, 20'000'000u);
  EXPECT_GE(sequential.nodes, 250'000u);
  EXPECT_LE(sequential.nodes, 1'000'000u);
  EXPECT_EQ(sequential.entries, 1'500'000u);
  // Room for the whole limit, so the arena never doubles on the way there.
  EXPECT_GT(parallel.reserve, parallel.nodes);
  // The reserve lies above the limit because a sink counts as full only once it holds more nodes
  // than allowed.
  EXPECT_GT(sequential.reserve, sequential.nodes);
}

}  // namespace

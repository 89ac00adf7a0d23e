/*
 * Checks the sink that turns a walk's findings into a finished tree with totals, largest files and
 * extension counts. A walk calls root first, then adds children by whole folder or one by one,
 * using the returned indexes as later parents, and finish hands out the tree. Feeder drives both
 * ways with the same content, so their results can be compared. Further tests cover the node
 * limit, several threads adding through lanes of their own, and a lane number out of range.
 */
#include "engines/scan/arena_sink.h"

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

using scanner::ArenaSink;
using scanner::ChildSpec;
using scanner::kNoNode;
using scanner::kNodeDirectory;
using scanner::kNodeFile;
using scanner::ScanStatus;
using scanner::ScanTree;

scanner::ScanConfig config_with_top(std::uint64_t top_files_limit) {
  scanner::ScanConfig config;
  config.top_files_limit = top_files_limit;
  return config;
}

// The node count is the limit under test; UINT64_MAX keeps the bound beside it from being reached.
scanner::NodeLimits limits_of(std::uint64_t nodes) { return {16, nodes, UINT64_MAX}; }

// "/r" holding "a/" (with "x.TXT", 3 bytes, and "y.txt", 0 bytes) and
// "f.dat" (5 bytes), fed the two ways a walk may feed it. Every name and
// path is a view into one buffer the feeder scribbles over after each call,
// as a walker reuses its listing.
struct Feeder {
  std::string name = "a";
  std::string name2;
  std::string dir;

  // Overwrites what the last call's views pointed at.
  void scribble() {
    // Filling in place keeps length and storage, so the old views stay readable but now show '#'.
    // A sink that had kept a view instead of copying the text would fail the later name and path
    // checks.
    std::fill(name.begin(), name.end(), '#');
    std::fill(name2.begin(), name2.end(), '#');
    std::fill(dir.begin(), dir.end(), '#');
  }

  // add_folder returns the index of the first child in the run. With the root at 0, "a" and
  // "f.dat" become 1 and 2, so the run under "a", whose parent index is 1, starts at 3.
  void by_folders(scanner::WalkSink& sink, const std::string& root) {
    EXPECT_EQ(sink.root(root), 0u);
    name = "a", name2 = "f.dat", dir = root;
    const std::vector<ChildSpec> top{{name, kNodeDirectory, 0, 0}, {name2, kNodeFile, 5, 77}};
    EXPECT_EQ(sink.add_folder(0, 0, dir, top), 1u);
    scribble();
    // A separator is added just when the root lacks one: "/r" and "/r/" both give "/r/a", and "/"
    // gives "/a".
    name = "x.TXT", name2 = "y.txt", dir = root + (root.ends_with('/') ? "" : "/") + "a";
    const std::vector<ChildSpec> under_a{{name, kNodeFile, 3, 0}, {name2, kNodeFile, 0, 0}};
    EXPECT_EQ(sink.add_folder(0, 1, dir, under_a), 3u);
    scribble();
  }

  // Feeds depth first, so the indexes differ from by_folders: "a" is 1, its files are 2 and 3, and
  // "f.dat" is 4. A folder must be added before its children, because they name it by index.
  void by_items(scanner::WalkSink& sink, const std::string& root) {
    EXPECT_EQ(sink.root(root), 0u);
    const std::string a_path = root + (root.ends_with('/') ? "" : "/") + "a";
    const std::vector<std::tuple<std::uint32_t, std::string, ChildSpec>> order{
        {0, root, {"a", kNodeDirectory, 0, 0}},
        {1, a_path, {"x.TXT", kNodeFile, 3, 0}},
        {1, a_path, {"y.txt", kNodeFile, 0, 0}},
        {0, root, {"f.dat", kNodeFile, 5, 77}},
    };
    for (std::uint32_t i = 0; i < order.size(); ++i) {
      const auto& [parent, path, spec] = order[i];
      name = spec.name, dir = path;
      EXPECT_EQ(sink.add_item(parent, dir, ChildSpec{name, spec.node_type, spec.size, spec.mtime}), i + 1);
      scribble();
    }
  }
};

// Climbs the parent links and puts each name in front, stopping before the root, so the result is
// relative, such as "a/x.TXT".
std::string path_of(const ScanTree& tree, std::uint32_t node) {
  std::string out(tree.name_of(node));
  for (std::uint32_t at = tree.nodes[node].parent; at != kNoNode && at != 0; at = tree.nodes[at].parent) {
    out = std::string(tree.name_of(at)) + "/" + out;
  }
  return out;
}

TEST(ArenaSink, FoldersAndItemsBuildTheSameTreeFromCopiedNames) {
  using Feed = std::function<void(Feeder&, scanner::WalkSink&, const std::string&)>;
  const std::vector<std::pair<std::string, Feed>> feeds{
      {"folders", [](Feeder& f, scanner::WalkSink& s, const std::string& r) { f.by_folders(s, r); }},
      {"items", [](Feeder& f, scanner::WalkSink& s, const std::string& r) { f.by_items(s, r); }},
  };
  // The largest files' paths join the folder's path as given, without a
  // doubled separator.
  const std::vector<std::tuple<std::string, std::string, std::string>> roots{
      {"/r", "/r/f.dat", "/r/a/x.TXT"}, {"/r/", "/r/f.dat", "/r/a/x.TXT"}, {"/", "/f.dat", "/a/x.TXT"}};
  for (const auto& [feed_name, feed] : feeds) {
    for (const auto& [root, big, small] : roots) {
      SCOPED_TRACE(feed_name + " " + root);
      ArenaSink sink(config_with_top(100), limits_of(1000), 1);
      Feeder feeder;
      feed(feeder, sink, root);
      const ScanTree tree = sink.finish(ScanStatus::cancelled);
      EXPECT_EQ(tree.scan_status, ScanStatus::cancelled);
      ASSERT_EQ(tree.nodes.size(), 5u);
      std::vector<std::string> paths;
      for (std::uint32_t i = 1; i < tree.nodes.size(); ++i) paths.push_back(path_of(tree, i));
      // Sorted because the two feeds number the nodes differently: "f.dat" is 2 by folders and 4
      // by items.
      std::ranges::sort(paths);
      EXPECT_EQ(paths, (std::vector<std::string>{"a", "a/x.TXT", "a/y.txt", "f.dat"}));
      EXPECT_EQ(tree.total_size, 8u);
      EXPECT_EQ(tree.total_files, 3u);
      // The root counts as a folder too, next to "a".
      EXPECT_EQ(tree.total_dirs, 2u);
      EXPECT_EQ(tree.nodes[0].file_count, 3u);
      EXPECT_EQ(tree.nodes[1].size, 3u);  // "a" comes first either way
      EXPECT_EQ(tree.nodes[1].file_count, 2u);
      ASSERT_EQ(tree.top_files.size(), 2u);  // an empty file is no candidate
      EXPECT_EQ(tree.top_files[0].path, big);
      EXPECT_EQ(tree.top_files[1].path, small);
      ASSERT_EQ(tree.file_types.size(), 2u);  // again without the empty file
      // Rows come by falling size, 5 bytes of "dat" before 3 of "txt". The extension is lowered,
      // so "x.TXT" counts under "txt".
      EXPECT_EQ(std::tie(tree.file_types[0].extension, tree.file_types[0].count, tree.file_types[0].total_size),
                std::make_tuple(std::string("dat"), std::uint64_t{1}, std::uint64_t{5}));
      EXPECT_EQ(std::tie(tree.file_types[1].extension, tree.file_types[1].count, tree.file_types[1].total_size),
                std::make_tuple(std::string("txt"), std::uint64_t{1}, std::uint64_t{3}));
    }
  }
}

// The root counts towards the limit, and reaching it is not yet full: with a limit of 3, two
// children make 3 nodes and leave room, three make 4 and fill it. A limit of 0 is passed by the
// root alone.
TEST(ArenaSink, FullOnceItHoldsMoreNodesThanItsLimit) {
  // {limit, children added under the root, full afterwards}
  const std::vector<std::tuple<std::uint64_t, std::size_t, bool>> cases{
      {0, 0, true}, {1, 0, false}, {3, 2, false}, {3, 3, true}, {3, 10, true}};
  for (const auto& [limit, count, want_full] : cases) {
    for (const bool folders : {true, false}) {
      SCOPED_TRACE(std::to_string(limit) + " " + std::to_string(count) + (folders ? " folders" : " items"));
      ArenaSink sink(config_with_top(100), limits_of(limit), 1);
      sink.root("/r");
      const std::vector<ChildSpec> children(count, ChildSpec{"f", kNodeFile, 1, 0});
      if (folders) {
        sink.add_folder(0, 0, "/r", children);
      } else {
        for (const ChildSpec& child : children) sink.add_item(0, "/r", child);
      }
      EXPECT_EQ(sink.full(), want_full);
      // Being full drops nothing: with a limit of 3 and ten children, 11 nodes remain. Stopping is
      // up to the walk that asks full().
      EXPECT_EQ(sink.finish(ScanStatus::limit_reached).nodes.size(), count + 1);
    }
  }
}

// Many lanes add folders at once: every node lands once, runs stay whole,
// each lane's extension counts reach the result and the largest files are
// the largest of all lanes. Each lane walks a chain of folders, each holding
// files and the next folder "d". Run in the sanitizer build.
TEST(ArenaSink, LanesAddFoldersAtOnce) {
  constexpr unsigned kLanes = 6;
  constexpr std::uint32_t kDepth = 200;
  constexpr std::uint32_t kFilesPerFolder = 7;
  ArenaSink sink(config_with_top(10), limits_of(1'000'000), kLanes);
  sink.root("/r");
  std::vector<std::string> lane_names;
  for (unsigned lane = 0; lane < kLanes; ++lane) lane_names.push_back("l" + std::to_string(lane));
  std::vector<ChildSpec> lane_dirs;
  // The specs hold views into lane_names, so that vector must be complete first; growing it later
  // could move the strings and leave the views dangling.
  for (const std::string& name : lane_names) lane_dirs.push_back({name, kNodeDirectory, 0, 0});
  const std::uint32_t first_lane_dir = sink.add_folder(0, 0, "/r", lane_dirs);
  std::vector<std::thread> threads;
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    threads.emplace_back([&sink, lane, first_lane_dir] {
      std::string dir = "/r/l" + std::to_string(lane);
      std::uint32_t parent = first_lane_dir + lane;
      std::string names;
      for (std::uint32_t level = 0; level < kDepth; ++level) {
        std::vector<ChildSpec> children;
        // For lane 0 the buffer is "a.e0b.cd", cut into "a.e0", "b.c" and "d". The fixed offsets
        // need a lane number of one digit.
        names = "a.e" + std::to_string(lane) + "b.cd";  // every name in one buffer, rewritten per folder
        const std::string_view all(names);
        for (std::uint32_t i = 0; i < kFilesPerFolder; ++i) {
          // No two files share a size: i stays below 10 and level * 10 below 10,000, so the parts
          // cannot overlap. That makes the largest file unambiguous, however the threads
          // interleave.
          const std::uint64_t size = 1 + lane * 10'000 + level * 10 + i;
          children.push_back({i % 2 == 0 ? all.substr(0, 4) : all.substr(4, 3), kNodeFile, size, 0});
        }
        children.push_back({all.substr(7), kNodeDirectory, 0, 0});
        // The run is contiguous even while other lanes add, so the folder "d", placed after the 7
        // files, sits at the first index plus 7.
        parent = sink.add_folder(lane, parent, dir, children) + kFilesPerFolder;
        dir += "/d";
      }
    });
  }
  // All lanes must have stopped adding before finish gathers their results.
  for (std::thread& t : threads) t.join();
  const ScanTree tree = sink.finish(ScanStatus::completed);
  constexpr std::uint64_t kFiles = std::uint64_t{kLanes} * kDepth * kFilesPerFolder;
  EXPECT_EQ(tree.nodes.size(), 1 + kLanes + kFiles + kLanes * kDepth);
  EXPECT_EQ(tree.total_files, kFiles);
  for (unsigned lane = 0; lane < kLanes; ++lane) {
    SCOPED_TRACE(lane);
    const std::uint32_t top = first_lane_dir + lane;
    EXPECT_EQ(tree.name_of(top), lane_names[lane]);
    EXPECT_EQ(tree.nodes[top].file_count, std::uint64_t{kDepth} * kFilesPerFolder);
    // A folder counts itself, so the lane's folder plus the 200 "d" folders below it give 201.
    EXPECT_EQ(tree.nodes[top].dir_count, std::uint64_t{kDepth} + 1);
    std::uint32_t level = 0;
    // Follows the chain down through the one subfolder at each level; the 201st folder was created
    // but never filled, so it ends the walk.
    for (std::uint32_t at = top; at != kNoNode; ++level) {
      std::vector<std::string> names;
      std::uint32_t next = kNoNode;
      for (std::uint32_t c = tree.nodes[at].first_child; c != kNoNode; c = tree.nodes[c].next_sibling) {
        names.emplace_back(tree.name_of(c));
        if (tree.nodes[c].node_type == kNodeDirectory) next = c;
      }
      if (level < kDepth) {
        const std::string a = "a.e" + std::to_string(lane);
        EXPECT_EQ(names, (std::vector<std::string>{a, "b.c", a, "b.c", a, "b.c", a, "d"}));
      } else {
        EXPECT_TRUE(names.empty());
      }
      at = next;
    }
    EXPECT_EQ(level, kDepth + 1);
  }
  std::uint64_t counted = 0;
  for (const scanner::ExtensionStat& row : tree.file_types) counted += row.count;
  EXPECT_EQ(counted, kFiles);
  EXPECT_EQ(tree.file_types.size(), kLanes + 1);  // "e0".."e5" and "c"
  ASSERT_EQ(tree.top_files.size(), 10u);
  // Last lane, last filled level, last file: 1 + 50,000 + 1,990 + 6 = 51,997.
  const std::uint64_t largest = 1 + (kLanes - 1) * 10'000 + (kDepth - 1) * 10 + (kFilesPerFolder - 1);
  EXPECT_EQ(tree.top_files.front().size, largest);
  std::string deepest = "/r/l" + std::to_string(kLanes - 1);
  // The first filled folder is the lane's own, so the 200th lies 199 "d" steps below it.
  for (std::uint32_t level = 1; level < kDepth; ++level) deepest += "/d";
  EXPECT_EQ(tree.top_files.front().path, deepest + "/a.e" + std::to_string(kLanes - 1));
}

// Lanes count from 0, so with two lanes the number 2 is out of range. The next call still gets
// index 1, which shows that the refused one left no node behind.
TEST(ArenaSink, ALaneBeyondItsCountIsRefused) {
  ArenaSink sink(config_with_top(100), limits_of(100), 2);
  sink.root("/r");
  const std::vector<ChildSpec> one{{"f", kNodeFile, 1, 0}};
  EXPECT_THROW(sink.add_folder(2, 0, "/r", one), std::out_of_range);
  EXPECT_EQ(sink.add_folder(1, 0, "/r", one), 1u);
}

}  // namespace

/*
 * Runs the scan back ends over trees built on disk and compares the ScanTree, the diagnostics and
 * the progress updates they leave. Most tests loop over all_back_ends(), so one set of expected
 * values holds for each walker, and only the prefix and wording of error lines differ. Each run
 * gets its own config, because the cancel flag, the activity registry and the diagnostics are read
 * or written through it. The last tests go one level up, to the worker that tries a chain of back
 * ends in turn and returns an optional tree.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan_fixture.h"
#include "engines/scan/worker.h"

namespace scanner_test {
namespace {

using scanner::kNoNode;
using scanner::ScanStatus;
using scanner::ScanTree;

// Parents precede children, depths follow parents, and every node is reached
// exactly once through the first_child / next_sibling chains.
void expect_sound_links(const ScanTree& tree) {
  // A fatal assertion in this helper leaves the helper only; the calling test goes on with its own
  // checks.
  ASSERT_FALSE(tree.nodes.empty());
  EXPECT_EQ(tree.nodes[0].parent, kNoNode);
  EXPECT_EQ(tree.nodes[0].depth, 0);
  std::vector<int> reached(tree.nodes.size(), 0);
  for (std::uint32_t i = 0; i < tree.nodes.size(); ++i) {
    const auto& node = tree.nodes[i];
    EXPECT_EQ(node.reserved, 0u);
    if (i > 0) {
      // Fatal because the next line uses the parent as an index. Parent below child also rules out
      // a cycle among the parent links.
      ASSERT_LT(node.parent, i);
      EXPECT_EQ(node.depth, tree.nodes[node.parent].depth + 1);
    }
    for (std::uint32_t c = node.first_child; c != kNoNode; c = tree.nodes[c].next_sibling) {
      // Stops before a bad index reaches reached[c] or the loop's own step to next_sibling.
      ASSERT_LT(c, tree.nodes.size());
      EXPECT_EQ(tree.nodes[c].parent, i);
      ++reached[c];
    }
  }
  // Starts at 1 because the root hangs in no chain. A count of 0 is a node no parent leads to, and
  // 2 is a node linked twice.
  for (std::uint32_t i = 1; i < tree.nodes.size(); ++i) EXPECT_EQ(reached[i], 1) << tree.name_of(i);
}

// What one follow mode must give for the fixture. The two rows differ by the links alone: without
// following, link_file counts 8 bytes and b/c/up counts 5; followed, link_file counts the 10 bytes
// of its target and up gets no node. So 228 - 8 - 5 + 10 = 225, and one file fewer.
struct Expected {
  bool follow;
  std::uint64_t files, dirs, size;
  std::uint64_t link_file_size;
  bool has_up_node;
};

TEST(ScanBackEnds, AgreeOnTheFixture) {
  TreeBuilder tb;
  const std::string root = build_fixture(tb).string();
  const std::vector<Expected> expectations{
      {false, 11, 10, 228, 8, true},   // links are files of their own size
      {true, 10, 10, 225, 10, false},  // link_file followed; b/c/up leads back to the root
  };
  for (const auto& back_end : all_back_ends()) {
    for (const auto& want : expectations) {
      // A trailing separator on the root must change nothing: the root's name and the top file
      // paths below are compared against the form without it.
      for (const std::string& given_root : {root, root + "/"}) {
        SCOPED_TRACE(back_end.name + (want.follow ? " follow " : " no-follow ") + given_root);
        ProgressLog progress;
        auto config = make_config(given_root, want.follow);
        const ScanTree tree = back_end.run(config, progress.sink(), roomy_limits());
        EXPECT_EQ(tree.scan_status, ScanStatus::completed);
        EXPECT_EQ(tree.total_files, want.files);
        EXPECT_EQ(tree.total_dirs, want.dirs);
        EXPECT_EQ(tree.total_size, want.size);
        EXPECT_EQ(tree.nodes[0].size, want.size);
        // The root itself bears one of the skipped names and is walked all the same; the skip
        // applies only to folders below it.
        EXPECT_EQ(tree.name_of(0), "target");
        expect_sound_links(tree);

        const auto by_path = nodes_by_path(tree);
        const auto node = [&](const std::string& rel) -> const scanner::TreeNode& { return tree.nodes.at(by_path.at(rel)); };
        EXPECT_EQ(node("a").size, 30u);
        EXPECT_EQ(node("a").file_count, 2u);
        // A folder's dir_count includes the folder itself: b and b/c make 2.
        EXPECT_EQ(node("b").dir_count, 2u);
        EXPECT_EQ(node("b").size, 5u + 100 + 7 + (want.follow ? 0 : 5));
        EXPECT_EQ(node("b/c/.hidden").size, 7u);
        EXPECT_EQ(node(".config/x.json").size, 3u);
        EXPECT_EQ(node("top.log").mtime, static_cast<std::uint64_t>(kFixtureMtime));
        // Folder nodes carry no modification time, while files keep theirs.
        EXPECT_EQ(node("b").mtime, 0u);
        EXPECT_EQ(node("b/c/deep.dat").depth, 3);
        EXPECT_EQ(node("link_file").size, want.link_file_size);
        EXPECT_EQ(node("link_file").node_type, scanner::kNodeFile);
        // Excluded folders below the root keep an empty node.
        EXPECT_EQ(node("target").first_child, kNoNode);
        EXPECT_EQ(node("d/.git").first_child, kNoNode);
        EXPECT_EQ(by_path.count("target/big.o"), 0u);
        EXPECT_EQ(by_path.count("b/c/up"), want.has_up_node ? 1u : 0u);
        // Raw bytes in the names, and the folder behind them walked.
        const std::string bad_dir = kBadDir, bad_file = bad_dir + "/" + kBadSubdir + "/" + kBadFile;
        EXPECT_EQ(node(bad_dir).size, 40u);
        EXPECT_EQ(node(bad_dir).dir_count, 2u);
        EXPECT_EQ(node(bad_file).size, 40u);

        std::vector<std::uint64_t> top_sizes;
        for (const auto& top : tree.top_files) top_sizes.push_back(top.size);
        // Each list adds up to the full size, 225 or 228, yet holds one entry fewer than the file
        // count. The file left out is therefore an empty one: it counts in total_files but gets no
        // place among the top files.
        const std::vector<std::uint64_t> want_top = want.follow ? std::vector<std::uint64_t>{100, 40, 30, 20, 10, 10, 7, 5, 3}
                                                                : std::vector<std::uint64_t>{100, 40, 30, 20, 10, 8, 7, 5, 5, 3};
        EXPECT_EQ(top_sizes, want_top);
        ASSERT_FALSE(tree.top_files.empty());
        EXPECT_EQ(tree.top_files[0].path, root + "/b/c/deep.dat");
        EXPECT_EQ(tree.top_files[0].size_human, "100 B");
        EXPECT_EQ(tree.top_files[1].path, root + "/" + bad_file);

        std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> rows;
        // The map drops the order of the rows, so the order is checked separately below.
        for (const auto& row : tree.file_types) rows[row.extension] = {row.count, row.total_size};
        std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> want_rows{
            {"txt", {2, 30}}, {"tar.gz", {1, 5}}, {"dat", {1, 100}}, {"json", {1, 3}}, {"log", {1, 30}}};
        // A link counts under its own name's extension, followed or not.
        want_rows["(none)"] = want.follow ? std::pair<std::uint64_t, std::uint64_t>{3, 57} : std::pair<std::uint64_t, std::uint64_t>{4, 60};
        EXPECT_EQ(rows, want_rows);
        // Equal neighbours pass, which the fixture needs: txt and log both total 30 bytes, and
        // their order between themselves is left open.
        EXPECT_TRUE(std::ranges::is_sorted(tree.file_types, std::ranges::greater{}, &scanner::ExtensionStat::total_size));

        const auto lines = config.diagnostics->snapshot();
        if (want.follow) {
          ASSERT_EQ(lines.size(), 1u);
          EXPECT_NE(lines[0].find("File system loop found: " + root + "/b/c/up points to an ancestor "), std::string::npos);
          // The line carries its back end's prefix, so the error summary counts it.
          const std::string prefix = back_end.name.starts_with("native") ? "openat: "
                                     : back_end.name == "parallel"       ? "swarm: "
                                                                         : "trek: ";
          EXPECT_TRUE(lines[0].starts_with(prefix + "File system loop found: ")) << lines[0];
        } else {
          EXPECT_TRUE(lines.empty());
        }
        ASSERT_FALSE(progress.updates.empty());
        // The last update has to name the finalizing step and carry the final file count, so a
        // display that shows only the latest update ends on the right number.
        EXPECT_EQ(progress.updates.back().path, scanner::kFinalizingPath);
        EXPECT_EQ(progress.updates.back().files, want.files);
      }
    }
  }
}

// "\\" is a byte of a name: a folder named "x\\target" is walked like any
// other, only a folder named exactly "target" (".git", "Windows") is not.
TEST(ScanBackEnds, SkipOnlyFoldersNamedExactlyAsTheSkippedNames) {
  TreeBuilder tb;
  const std::string root = tb.dir("r").string();
  // The sizes are all different and add up to 60, while every file that must be skipped holds 1000
  // bytes, so a single one let in shows at once in total_size.
  const std::vector<std::pair<std::string, std::size_t>> walked{
      {"x\\target/f", 11}, {"x\\.git/g", 13}, {"Windows\\y/h", 17}, {"a\\b\\target/deep/k", 19}};
  for (const auto& [rel, bytes] : walked) tb.file("r/" + rel, bytes);
  // The last path lies inside a folder that is walked: the skip applies again at every depth, to
  // the inner folder named exactly "target".
  for (const std::string skipped : {"target/o", ".git/q", "Windows/w", "x\\target/target/t"}) tb.file("r/" + skipped, 1000);
  for (const auto& back_end : all_back_ends()) {
    SCOPED_TRACE(back_end.name);
    ProgressLog progress;
    auto config = make_config(root, false);
    const ScanTree tree = back_end.run(config, progress.sink(), roomy_limits());
    EXPECT_EQ(tree.scan_status, ScanStatus::completed);
    EXPECT_EQ(tree.total_size, 11u + 13 + 17 + 19);
    EXPECT_EQ(tree.total_files, 4u);
    const auto by_path = nodes_by_path(tree);
    for (const auto& [rel, bytes] : walked) {
      SCOPED_TRACE(rel);
      ASSERT_EQ(by_path.count(rel), 1u);
      EXPECT_EQ(tree.nodes[by_path.at(rel)].size, bytes);
    }
    for (const std::string skipped : {"target/o", ".git/q", "Windows/w", "x\\target/target/t"})
      EXPECT_EQ(by_path.count(skipped), 0u) << skipped;
    EXPECT_TRUE(config.diagnostics->snapshot().empty());
  }
}

// A root that is gone by the time the walk opens it is an error line of the
// back end, never an empty "completed" folder.
TEST(ScanBackEnds, AVanishedRootIsAnError) {
  TreeBuilder tb;
  // The path is only composed, never created, so opening it fails with ENOENT, the error 2 in the
  // expected line.
  const std::string root = (tb.base() / "gone").string();
  for (const auto& back_end : all_back_ends()) {
    SCOPED_TRACE(back_end.name);
    ProgressLog progress;
    auto config = make_config(root, false);
    const ScanTree tree = back_end.run(config, progress.sink(), roomy_limits());
    EXPECT_EQ(tree.nodes.size(), 1u);
    const auto lines = config.diagnostics->snapshot();
    ASSERT_EQ(lines.size(), 1u);
    const std::string tail = root + ": No such file or directory (os error 2)";
    const std::string want = back_end.name.starts_with("native") ? "openat: directory " + tail
                             : back_end.name == "parallel"       ? "swarm: IO error for operation on " + tail
                                                                 : "trek: IO error for operation on " + tail;
    EXPECT_EQ(lines[0], want);
  }
}

// Each stop reason gets a block with a fresh config, since a set cancel flag or an old activity
// registry would otherwise stop the following run too.
TEST(ScanBackEnds, StopOnCancelWatchdogAndLimits) {
  TreeBuilder tb;
  const std::string root = build_fixture(tb).string();
  for (const auto& back_end : all_back_ends()) {
    SCOPED_TRACE(back_end.name);
    {
      ProgressLog progress;
      auto config = make_config(root, false);
      // Set before the walk begins, so the root is the only node. The finalizing update must still
      // arrive.
      config.cancel->store(true);
      const ScanTree tree = back_end.run(config, progress.sink(), roomy_limits());
      EXPECT_EQ(tree.scan_status, ScanStatus::cancelled);
      EXPECT_EQ(tree.nodes.size(), 1u);
      EXPECT_EQ(progress.updates.back().path, scanner::kFinalizingPath);
    }
    {
      ProgressLog progress;
      auto config = make_config(root, false);
      // Idle for ten seconds already against a one-second limit.
      config.activity = std::make_shared<scanner::ActivityRegistry>(platform::monotonic_now() - std::chrono::seconds(10));
      config.timeout_secs = 1;
      const ScanTree tree = back_end.run(config, progress.sink(), roomy_limits());
      EXPECT_EQ(tree.scan_status, ScanStatus::timed_out);
      const auto lines = config.diagnostics->snapshot();
      // The stop is reported once, however many threads the back end runs.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].starts_with("TIMEOUT: scan made no progress for 1s and was stopped. ")) << lines[0];
    }
    {
      ProgressLog progress;
      auto config = make_config(root, false);
      const ScanTree tree = back_end.run(config, progress.sink(), scanner::NodeLimits{4, 3, 1'000'000});
      EXPECT_EQ(tree.scan_status, ScanStatus::limit_reached);
      // The whole fixture has 21 nodes without following, 11 files and 10 folders with the root
      // among them. Where exactly a walk stops depends on the back end, as some add a folder's
      // children in one go, so a range is checked instead of one number.
      EXPECT_GE(tree.nodes.size(), 4u);
      EXPECT_LT(tree.nodes.size(), 18u);
      // A tree cut short must be as well linked as a complete one.
      expect_sound_links(tree);
    }
  }
}

// This walker takes one entry at a time, so its stopping point can be checked exactly, unlike the
// range allowed for the back ends above.
TEST(ScanBackEnds, SequentialEntryLimitStopsBeforeTheNextItem) {
  TreeBuilder tb;
  const std::string root = build_fixture(tb).string();
  ProgressLog progress;
  auto config = make_config(root, false);
  // The root's own item and four entries are taken; the fifth entry is not.
  const ScanTree tree = scanner::scan_walk_sequential(config, progress.sink(), scanner::NodeLimits{4, 1000, 5});
  EXPECT_EQ(tree.scan_status, ScanStatus::limit_reached);
  EXPECT_EQ(tree.nodes.size(), 5u);
}

TEST(ScanWorker, FallsBackAndNeverThrows) {
  TreeBuilder tb;
  const std::string root = build_fixture(tb).string();
  // The return type is spelled out because the body only throws; deduced, it would be void and
  // would not convert to a BackEnd.
  const scanner::BackEnd failing = [](const scanner::ScanConfig& c, const scanner::ProgressSink&) -> ScanTree {
    c.diagnostics->push("left by the failed attempt");
    throw std::runtime_error("boom");
  };
  const scanner::BackEnd walker = [](const scanner::ScanConfig& c, const scanner::ProgressSink& p) {
    return scanner::scan_walk_sequential(c, p);
  };
  {
    const std::vector<scanner::BackEnd> chain{failing, failing, walker};
    auto config = make_config(root, false);
    auto diagnostics = config.diagnostics;
    const auto tree = scanner::run_scan_worker_with(config, [](auto, auto, auto, auto) {}, chain);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->total_files, 11u);
    // Two attempts fail before the walker answers, and two lines remain in all, one per failure.
    // The walker adds none. The test fixes the count, not the wording.
    EXPECT_EQ(diagnostics->snapshot().size(), 2u);
  }
  {
    const std::vector<scanner::BackEnd> chain{failing, failing, failing};
    const auto tree = scanner::run_scan_worker_with(make_config(root, false), [](auto, auto, auto, auto) {}, chain);
    // With every back end failing, the caller gets an empty optional and no exception.
    EXPECT_FALSE(tree.has_value());
  }
  // The real chain: the native enumerator answers, also without a progress sink.
  const auto tree = scanner::run_scan_worker(make_config(root, false), nullptr);
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(tree->total_size, 228u);
}

// The test creates neither of these paths. A walk would leave an error line for the absent root,
// as the vanished-root test shows, so a completed tree with no diagnostics and no progress call
// means the worker answered from the path alone.
TEST(ScanWorker, RecycleBinRootIsOneFolder) {
  for (const std::string root : {"/mnt/d/$Recycle.Bin/S-1-5-21", "/mnt/d/$Recycle.Bin/"}) {
    SCOPED_TRACE(root);
    bool reported = false;
    auto config = make_config(root, false);
    const auto tree = scanner::run_scan_worker(config, [&](auto, auto, auto, auto) { reported = true; });
    ASSERT_TRUE(tree.has_value());
    ASSERT_EQ(tree->nodes.size(), 1u);
    EXPECT_EQ(tree->total_dirs, 1u);
    EXPECT_EQ(tree->nodes[0].dir_count, 1u);
    EXPECT_EQ(tree->scan_status, ScanStatus::completed);
    EXPECT_FALSE(reported);
    EXPECT_TRUE(config.diagnostics->snapshot().empty());
  }
  // The single node is named after the last part of the path, not after the bin folder.
  EXPECT_EQ(scanner::recycle_bin_tree("/mnt/d/$Recycle.Bin/S-1-5-21").name_of(0), "S-1-5-21");
}

}  // namespace
}  // namespace scanner_test

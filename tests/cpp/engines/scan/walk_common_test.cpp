/*
 * Checks path joining and two rules each scan back end has to keep: a pseudo file system is not
 * listed, and a sample of entry names goes to recent_paths. The back-end tests build a small tree
 * on disk, run every entry of all_back_ends() over it, and then read the returned tree or the
 * config the run wrote to.
 */
#include "engines/scan/walk_common.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan_fixture.h"

namespace scanner_test {
namespace {

TEST(JoinPath, NeverDoublesASeparator) {
  // The last row has an empty folder, which gains a separator like any other that lacks one: ""
  // and "a" give "/a".
  const std::vector<std::vector<std::string>> cases{
      {"/", "bin", "/bin"}, {"/data/", "a", "/data/a"}, {"/data", "a", "/data/a"}, {"", "a", "/a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(scanner::join_path(c[0], c[1]), c[2]);
  }
}

TEST(ScanBackEnds, PseudoFileSystemsAreNotEntered) {
  // Without proc the link would lead nowhere and there would be nothing to refuse.
  if (!std::filesystem::exists("/proc/self/mountinfo")) GTEST_SKIP() << "no /proc mounted here";
  TreeBuilder tb;
  tb.file("root/f", 3);
  tb.link("root/p", "/proc");
  const std::string root = (tb.base() / "root").string();
  for (const auto& back_end : all_back_ends()) {
    SCOPED_TRACE(back_end.name);
    ProgressLog progress;
    // Followed, the link leads onto proc: the folder gets a node, never a listing.
    const auto tree = back_end.run(make_config(root, true), progress.sink(), roomy_limits());
    const auto by_path = nodes_by_path(tree);
    ASSERT_EQ(by_path.count("p"), 1u);
    EXPECT_EQ(tree.nodes[by_path.at("p")].node_type, scanner::kNodeDirectory);
    EXPECT_EQ(tree.nodes[by_path.at("p")].first_child, scanner::kNoNode);
    EXPECT_EQ(tree.total_files, 1u);
    // A root on proc itself is the root alone.
    const auto proc = back_end.run(make_config("/proc", false), progress.sink(), roomy_limits());
    EXPECT_EQ(proc.nodes.size(), 1u);
  }
}

}  // namespace
}  // namespace scanner_test

namespace scanner_test {
namespace {

TEST(ScanBackEnds, OfferEveryHundredthEntryNameToRecentPaths) {
  TreeBuilder tb;
  for (int i = 0; i < 250; ++i) tb.file("flat/f" + std::to_string(i) + ".bin", 1);
  const std::string root = (tb.base() / "flat").string();
  for (const auto& back_end : all_back_ends()) {
    SCOPED_TRACE(back_end.name);
    ProgressLog progress;
    auto config = make_config(root, false);
    const auto tree = back_end.run(config, progress.sink(), roomy_limits());
    EXPECT_EQ(tree.total_files, 250u);
    const auto names = config.recent_paths->snapshot();
    // One offer per hundred entries makes 250 / 100 = 2 names, and the last 50 files add none.
    // Directory order is not fixed, so the names are checked by form only.
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) EXPECT_TRUE(name.starts_with("f") && name.ends_with(".bin")) << name;
  }
}

}  // namespace
}  // namespace scanner_test

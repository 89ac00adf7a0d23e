// An unreadable folder must be logged and skipped by every back end. Root
// reads everything, so under root the test runs itself again as "nobody".
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "scan_fixture.h"
#include "support/self_run.h"

namespace scanner_test {
namespace {

constexpr const char* kUnreadableRootVariable = "VT_SCAN_UNREADABLE_ROOT";
constexpr int kNobody = 65534;

// Reads the second number of the "Uid:" line, the effective id, which is the one that decides file
// access. Empty when the file cannot be read or has no such line.
std::optional<int> effective_uid() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "Uid:") {
      int real = 0, effective = 0;
      status >> real >> effective;
      return effective;
    }
  }
  return std::nullopt;
}

// Needs `root` spelled as the walk will print it, because the logged line is compared as a whole.
void expect_locked_folder_skipped(const std::string& root) {
  for (const auto& back_end : all_back_ends()) {
    SCOPED_TRACE(back_end.name);
    ProgressLog progress;
    auto config = make_config(root, false);
    const auto tree = back_end.run(config, progress.sink(), roomy_limits());
    EXPECT_EQ(tree.scan_status, scanner::ScanStatus::completed);
    EXPECT_EQ(tree.total_files, 1u);
    // The root, "ok" and "locked": a folder that cannot be opened still counts, but the file
    // inside it does not.
    EXPECT_EQ(tree.total_dirs, 3u);
    const auto by_path = nodes_by_path(tree);
    ASSERT_EQ(by_path.count("locked"), 1u);
    EXPECT_EQ(tree.nodes[by_path.at("locked")].first_child, scanner::kNoNode);
    const auto lines = config.diagnostics->snapshot();
    ASSERT_EQ(lines.size(), 1u);
    const std::string tail = root + "/locked: Permission denied (os error 13)";
    // The prefix names the walker that hit the error; "native" and "native-1" share one.
    const std::string want = back_end.name.starts_with("native") ? "openat: directory " + tail
                             : back_end.name == "parallel"       ? "swarm: IO error for operation on " + tail
                                                                 : "trek: IO error for operation on " + tail;
    EXPECT_EQ(lines[0], want);
  }
}

TEST(ScanPermissions, UnreadableFolderIsLoggedAndSkipped) {
  // Checked before any tree is built, so the child tests the folder its parent prepared.
  if (const char* given = std::getenv(kUnreadableRootVariable)) {
    expect_locked_folder_skipped(given);  // the unprivileged run
    return;
  }
  TreeBuilder tb;
  tb.file("perm/ok/file.txt", 5);
  tb.file("perm/locked/secret.txt", 9);
  const std::string root = (tb.base() / "perm").string();
  fs::permissions(tb.base() / "perm/locked", fs::perms::none);

  const auto uid = effective_uid();
  // An unknown id takes the path for root below.
  if (uid && *uid != 0) {
    expect_locked_folder_skipped(root);
    return;
  }
  const std::string as_nobody = "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) +
                                " --clear-groups " + testsupport::self_run("ScanPermissions.UnreadableFolderIsLoggedAndSkipped");
  // Listing the tests runs none of them, so a failure here means the switch of user or the start
  // of the binary failed, not a check.
  if (std::system((as_nobody + " --gtest_list_tests >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "running as root and cannot run the test binary as nobody (setpriv or file access missing)";
  }
  // The shell sets the variable for the child only. `tb` must outlive this call, as its destructor
  // removes the tree.
  const std::string run = std::string(kUnreadableRootVariable) + "='" + root + "' " + as_nobody;
  EXPECT_EQ(std::system(run.c_str()), 0) << "the unprivileged run failed: " << run;
}

}  // namespace
}  // namespace scanner_test

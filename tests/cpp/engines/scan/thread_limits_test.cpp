// A scan when the system gives few or no threads: every back end checks its
// thread starts, and the chain (native, parallel walker, sequential walker)
// still ends with one whole tree. The limit on threads (RLIMIT_NPROC) binds
// no root process and counts every process of a user, so the test runs
// itself again as a user id of its own under `prlimit --nproc`.
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "scan_fixture.h"
#include "core/version.h"
#include "engines/scan/worker.h"
#include "support/driver_pipe.h"
#include "support/limited_user.h"
#include "support/self_run.h"
#include "support/temp_dir.h"

namespace scanner_test {
namespace {

constexpr const char* kLimitedRootVariable = "VT_THREAD_LIMIT_ROOT";

using testsupport::as_limited_user;
using testsupport::can_switch_user;

// The limited run starts once under the largest limit and lowers its own
// soft limit for each case (a process may move it up to the hard limit
// again), so one child covers every limit.
TEST(ScanThreadLimits, EveryLimitStillGivesOneTree) {
  if (const char* root = std::getenv(kLimitedRootVariable)) {  // the limited run
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NPROC, &limit), 0);
    // 1: no thread at all; 2 and 3: fewer than the back ends ask for; 6: the
    // count at which the thread library of old aborted the process.
    for (rlim_t threads : {6, 3, 2, 1}) {
      SCOPED_TRACE(threads);
      limit.rlim_cur = threads;
      ASSERT_EQ(setrlimit(RLIMIT_NPROC, &limit), 0);
      const auto tree = scanner::run_scan_worker(make_config(root, false), nullptr);
      ASSERT_TRUE(tree.has_value());
      EXPECT_EQ(tree->scan_status, scanner::ScanStatus::completed);
      EXPECT_EQ(tree->total_files, 11u);
      EXPECT_EQ(tree->total_dirs, 10u);
      EXPECT_EQ(tree->total_size, 228u);
    }
    return;
  }
  if (!can_switch_user()) GTEST_SKIP() << "needs root, setpriv and prlimit to run as a user of its own";
  TreeBuilder tb;
  const std::string root = build_fixture(tb).string();
  const std::string run = std::string(kLimitedRootVariable) + "='" + root + "' " + as_limited_user(6) +
                          testsupport::self_run("ScanThreadLimits.EveryLimitStillGivesOneTree") + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(run.c_str()), 0) << run;
}

// The driver with no thread to spare: the pool runs the command itself and
// the scan that cannot get its thread is refused, rather than hanging.
TEST(ScanThreadLimits, DriverWithoutThreadsAnswersEveryRequest) {
  if (!can_switch_user()) GTEST_SKIP() << "needs root, setpriv and prlimit to run as a user of its own";
  TreeBuilder tb;
  const std::string root = build_fixture(tb).string();
  testsupport::TempDir io;
  fs::permissions(io.path(), fs::perms::all);
  const auto run = testsupport::run_driver({R"({"id":1,"cmd":"start_scan","args":{"path":")" + root + R"("}})",
                                            R"({"id":2,"cmd":"get_app_version"})"},
                                           io.path(), as_limited_user(1));
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> expected{
      R"({"id":1,"reply":{"success":false,"error":"Failed to start scan thread"}})",
      R"({"id":2,"reply":{"success":true,"data":{"name":"Vantorel","version":")" + std::string(core::kVersionText) + R"("}}})",
  };
  EXPECT_EQ(run.lines, expected);
}

}  // namespace
}  // namespace scanner_test

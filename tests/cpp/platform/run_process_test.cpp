#include "platform/process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace {

// Whether the process has ended (gone, or a zombie waiting for its parent),
// looking again until `limit` passes.
bool ends_within(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    auto close = text.rfind(')');
    if (!stat || close == std::string::npos || text.substr(close + 2, 1) == "Z") return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int read_pid(const std::filesystem::path& file) {
  std::ifstream in(file);
  int pid = 0;
  in >> pid;
  return pid;
}

TEST(RunProcess, CapturesBothOutputsAndTheExitCode) {
  // Enough output on both pipes to fill them if only one were read.
  auto ran = platform::run_process(
      "sh", {"-c", "head -c 200000 /dev/zero | tr '\\0' a; head -c 100000 /dev/zero | tr '\\0' b >&2; exit 3"});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->code, 3);
  EXPECT_EQ(ran->out, std::string(200000, 'a'));
  EXPECT_EQ(ran->err, std::string(100000, 'b'));
}

TEST(RunProcess, PassesArgumentsUnsplitAndNoInput) {
  auto ran = platform::run_process("sh", {"-c", "printf '%s|' \"$@\"; cat", "sh", "a b", "$HOME;x", ""});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->code, 0);
  EXPECT_EQ(ran->out, "a b|$HOME;x||");
}

TEST(RunProcess, MissingProgramIsAStartFailure) {
  auto ran = platform::run_process("vt-no-such-program-here", {});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "No such file or directory (os error 2)");
}

// A program on PATH that never finishes is ended at the time-out, with the
// helpers it started that hold its outputs, and the call says so. The
// program ignores SIGTERM in one case, so only SIGKILL ends it.
TEST(RunProcess, EndsAProgramThatHangsAtTheTimeOut) {
  struct Case {
    std::string body;
  } cases[] = {
      {"echo $$ > \"$1/pid\"; exec sleep 600"},
      {"echo $$ > \"$1/pid\"; sleep 600 & echo $! > \"$1/helper\"; wait"},
      {"trap '' TERM; echo $$ > \"$1/pid\"; while :; do sleep 1; done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    testsupport::TempDir dir;
    auto program = dir.write("bin/vt-hang", "#!/bin/sh\n" + c.body + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    testsupport::ScopedEnv path("PATH", (dir.path() / "bin").string() + ":" + std::getenv("PATH"));
    auto ran = platform::run_process_within("vt-hang", {dir.path().string()}, std::chrono::milliseconds(300));
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "vt-hang did not finish within 0.3 s and was ended");
    int pid = read_pid(dir.path() / "pid");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(ends_within(pid, std::chrono::seconds(10)));
    if (std::filesystem::exists(dir.path() / "helper")) {
      int helper = read_pid(dir.path() / "helper");
      ASSERT_GT(helper, 0);
      EXPECT_TRUE(ends_within(helper, std::chrono::seconds(10)));
    }
  }
}

TEST(RunProcess, AProgramThatFinishesInTimeKeepsItsResult) {
  auto ran = platform::run_process_within("sh", {"-c", "echo done"}, std::chrono::seconds(30));
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->out, "done\n");
}

}  // namespace

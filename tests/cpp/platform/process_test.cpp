/*
 * Runs real shell children through run_process and launch_detached and checks what the caller gets
 * back. run_process returns output, error text and exit code together, or an OS error text when
 * the program cannot be started. launch_detached is watched from outside: its children report
 * through a file in a temporary folder, while helpers read /proc for the reaper thread and for
 * zombies.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

TEST(RunProcess, ArgumentsReachTheChildUnparsedAndOutputsAreSeparate) {
  // sh takes x as $0, so "$@" holds the last three arguments and printf repeats its format for
  // each: "a b|", "$HOME;ls|" and a bare "|" for the empty one.
  auto r = platform::run_process("sh", {"-c", "printf '%s|' \"$@\"; printf err >&2; exit 7", "x", "a b", "$HOME;ls", ""});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "a b|$HOME;ls||");
  EXPECT_EQ(r->err, "err");
  EXPECT_EQ(r->code, 7);
}

TEST(RunProcess, StdinIsEmptyAndLargeOutputsDoNotBlock) {
  // 1 MiB on each pipe: a reader that drained one pipe only would hang here.
  auto r = platform::run_process(
      "sh", {"-c", "cat; head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out.size(), 1048576u);
  EXPECT_EQ(r->err.size(), 1048576u);
  EXPECT_EQ(r->code, 0);
}

TEST(RunProcess, SignalCountsAs128PlusItsNumberAndMissingProgramIsAnOsText) {
  auto killed = platform::run_process("sh", {"-c", "kill -TERM $$"});
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->code, 128 + 15);
  testsupport::TempDir dir;
  // Set only after the sh case above, which needs the real PATH. The folder is empty, so the
  // lookup fails on any machine.
  testsupport::ScopedEnv path("PATH", dir.path().string());
  auto missing = platform::run_process("winget", {"list"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

namespace fs = std::filesystem;

// This process's threads named `name`.
int threads_named(const std::string& name) {
  int count = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) ++count;
  }
  return count;
}

// This process's children that ended and were not collected.
int zombie_children() {
  int count = 0;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string stat;
    std::getline(std::ifstream(entry.path() / "stat"), stat);
    const auto close = stat.rfind(')');
    // Counts from the last ')', since a name may hold one: the state sits 2 past it, the parent's
    // pid starts 4 past it. Entries without a readable stat leave the text empty and are skipped.
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    // After "(comm) ": the state, then the parent's pid.
    const char state = stat[close + 2];
    const std::string parent = stat.substr(close + 4, stat.find(' ', close + 4) - (close + 4));
    if (parent == self && state == 'Z') ++count;
  }
  return count;
}

// However many started programs still run, one thread collects them all,
// and every one is collected once it ends.
TEST(LaunchDetached, OneReaperThreadCollectsEveryChild) {
  testsupport::TempDir dir;
  const fs::path gate = dir.path() / "gate";
  const fs::path ended = dir.path() / "ended";
  constexpr int kChildren = 40;
  // Here $0 is the gate and $1 the ended file. Children loop until the gate exists, so all 40 are
  // still running when the threads are counted.
  for (int i = 0; i < kChildren; ++i)
    ASSERT_TRUE(platform::launch_detached(
        "sh", {"-c", "while [ ! -e \"$0\" ]; do sleep 0.05; done; echo x >> \"$1\"", gate.string(), ended.string()}));
  EXPECT_EQ(threads_named("vt-reaper"), 1);

  std::ofstream(gate) << "open";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto lines = [&ended] {
    std::ifstream in(ended);
    int n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
  };
  // A child writes its line before it exits, so the line count alone would not show that it was
  // collected.
  while ((lines() < kChildren || zombie_children() > 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(lines(), kChildren);
  EXPECT_EQ(zombie_children(), 0);
  EXPECT_EQ(threads_named("vt-reaper"), 1);
}

}  // namespace

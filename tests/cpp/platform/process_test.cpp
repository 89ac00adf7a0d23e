#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

TEST(RunProcess, ArgumentsReachTheChildUnparsedAndOutputsAreSeparate) {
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
  testsupport::ScopedEnv path("PATH", dir.path().string());
  auto missing = platform::run_process("winget", {"list"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace

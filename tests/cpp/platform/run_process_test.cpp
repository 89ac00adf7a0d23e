#include "platform/process.h"

#include <gtest/gtest.h>

namespace {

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

}  // namespace

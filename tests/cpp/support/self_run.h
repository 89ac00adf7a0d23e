// This test binary run again as a child (under another user or limit) on one
// test. The child must not inherit the parent's shard or result settings: in
// the wrong shard it would run nothing and pass, and it would write over (or
// fail to write) the parent's results.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// "env -u ... '<this binary>' --gtest_filter=<test>", to put behind a prefix
// such as setpriv.
inline std::string self_run(const std::string& test) {
  return "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_OUTPUT '" +
         std::filesystem::read_symlink("/proc/self/exe").string() + "' --gtest_filter=" + test;
}

}  // namespace testsupport

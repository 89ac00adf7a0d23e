/*
 * Compares the encoder with known pairs covering each padding length, the empty input, and bytes
 * that are not text.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/base64.h"

namespace {

using platform::base64_encode;

TEST(Base64, EncodesWithPadding) {
  // The explicit length keeps the trailing zero byte in the input.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
      {std::string("\xff\xfe\x00", 3), "//4A"}, {std::string("\xfb\xff", 2), "+/8="},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(out);
    EXPECT_EQ(base64_encode(in), out);
  }
}

}  // namespace

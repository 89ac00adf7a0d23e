// The version's parts, as the web view's automation names the program, are
// the version text's own: one number, generated once from the build.
#include <gtest/gtest.h>

#include <string>

#include "core/app_info.h"

TEST(Version, PartsSpellTheVersionText) {
  const std::string joined = std::to_string(core::kVersionMajor) + "." + std::to_string(core::kVersionMinor) + "." +
                             std::to_string(core::kVersionPatch);
  EXPECT_EQ(joined, std::string(core::kVersion));
  EXPECT_EQ(core::title(), "Vantorel " + joined);
}

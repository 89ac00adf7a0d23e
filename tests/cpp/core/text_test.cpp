#include "core/text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(AsciiLower, LowersAToZAndLeavesEveryOtherByte) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"MsiExec.EXE /X{A1}", "msiexec.exe /x{a1}"},
      {"hkcu\\Software", "hkcu\\software"},
      // Bytes past ASCII stay as they are, whatever the locale says of them:
      // Ä in UTF-8, and a Latin-1 À that a locale's tolower would change.
      {"\xC3\x84rger", "\xC3\x84rger"},
      {"\xC0X", "\xC0x"},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(text::ascii_lower(c.in), c.out) << c.in;
}

}  // namespace

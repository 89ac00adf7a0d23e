// Text clean-up for names and texts read from outside: ill-formed UTF-8 and
// NUL become U+FFFD, valid text is kept, an empty view (even one with no
// storage behind it) gives an empty text.
#include <gtest/gtest.h>

#include "platform/env.h"

namespace {

TEST(Utf8Sanitize, ReplacesWhatIsNotText) {
  struct Case {
    std::string_view in;
    std::string out;
  } cases[] = {
      {{}, ""},
      {"", ""},
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {std::string_view("a\0b", 3), "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::utf8_sanitize(c.in), c.out) << testing::PrintToString(std::string(c.in));
  EXPECT_EQ(platform::utf8_lower(std::string_view{}), "");
  EXPECT_EQ(platform::utf8_lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
}

}  // namespace

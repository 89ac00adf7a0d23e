/*
 * Runs trimming and splitting over tables of inputs, tracing each input so that a failure names
 * its case.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_fields.h"

namespace {

TEST(TextFields, TrimsOnlyTheGivenBlanks) {
  struct Case {
    std::string_view text, blanks, trimmed;
  };
  // The row with NULs gives its lengths, 14 and 7, because a view made from a bare literal ends at
  // the first NUL and would drop the bytes under test.
  const Case cases[] = {
      {"", " ", ""},
      {"   ", " \t", ""},
      {" \tKey = a b\r", " \t\r", "Key = a b"},
      {"\nvalue\n", " \t\r", "\nvalue\n"},
      {"\nvalue\n", " \t\r\n", "value"},
      {std::string_view("Samsung SSD\n\0\0", 14), std::string_view(" \t\n\v\f\r\0", 7), "Samsung SSD"},
      {"\xC2\xA0x\xC2\xA0", " \t", "\xC2\xA0x\xC2\xA0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::trim_blanks(c.text, c.blanks), c.trimmed);
  }
}

TEST(TextFields, SplitsOnSpacesOnly) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> fields;
  };
  // Runs of spaces, leading and trailing ones too, give no empty fields, while a tab stays inside
  // its field.
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {}},
      {"36 35 98:0 / /mnt rw - ext3", {"36", "35", "98:0", "/", "/mnt", "rw", "-", "ext3"}},
      {"  script-src  'self' ", {"script-src", "'self'"}},
      {"a\tb c", {"a\tb", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::split_blanks(c.text), c.fields);
  }
}

}  // namespace

// Text clean-up for names and texts read from outside: ill-formed UTF-8 and
// NUL become U+FFFD, valid text is kept, an empty view (even one with no
// storage behind it) gives an empty text.
#include <gtest/gtest.h>

#include "platform/utf8.h"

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

// The length of the well-formed sequence at a position, 0 where none starts.
TEST(Utf8Sequence, TakesOnlyWellFormedSequences) {
  struct Case {
    std::string_view text;
    std::size_t length;
  } cases[] = {
      {"a", 1},
      {std::string_view("\0", 1), 1},
      {"\xC3\xA9", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80", 4},
      {"\xF4\x8F\xBF\xBF", 4},
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xC0\xAF", 0},          // overlong
      {"\xE0\x80\xAF", 0},      // overlong
      {"\xC3", 0},              // cut
      {"\xE2\x82", 0},          // cut
      {"\x80", 0},
      {"\xFF", 0},
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::utf8_sequence_at(c.text, 0), c.length) << testing::PrintToString(std::string(c.text));
}

}  // namespace

// The check looks at plain ASCII a word at a time: a bad or multi-byte
// sequence is judged wherever it falls against those words.
TEST(Utf8Valid, JudgesEveryByteWhereverItFalls) {
  const std::string_view cases[] = {
      "\xC3\xA9",          // é
      "\xE2\x82\xAC",      // €
      "\xF0\x9F\x98\x80",  // an emoji
  };
  const std::string_view bad[] = {
      "\xC3",              // cut short
      "\x80",              // a continuation byte alone
      "\xC0\xAF",          // an overlong form
      "\xED\xA0\x80",      // a surrogate
      "\xFF",
  };
  for (std::size_t before = 0; before <= 17; ++before) {
    for (std::size_t after : {0u, 1u, 7u, 9u}) {
      const std::string head(before, 'a');
      const std::string tail(after, 'b');
      EXPECT_TRUE(platform::utf8_valid(head + tail)) << before << "+" << after;
      for (auto good : cases) EXPECT_TRUE(platform::utf8_valid(head + std::string(good) + tail)) << before;
      for (auto wrong : bad)
        EXPECT_FALSE(platform::utf8_valid(head + std::string(wrong) + tail))
            << before << " " << testing::PrintToString(std::string(wrong)) << " " << after;
    }
  }
  EXPECT_TRUE(platform::utf8_valid(std::string_view{}));
  EXPECT_FALSE(platform::utf8_valid(std::string_view("a\0b", 3)));  // names never hold a zero byte
}

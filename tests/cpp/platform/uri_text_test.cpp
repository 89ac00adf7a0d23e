/*
 * Runs percent-decoding and percent-encoding over tables of input and expected output. The strict
 * decoder refuses a whole text for one broken escape, while the lenient one copies the stray
 * percent sign through and goes on. The encoder works byte by byte, with a set of extra bytes to
 * keep that the caller chooses.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/uri_text.h"

namespace {

TEST(UriText, UnescapesOrRefusesABrokenEscape) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", ""},
      {"/home/u/a%20b%25c%C3%a9.txt", "/home/u/a b%c\xC3\xA9.txt"},
      {"+plus+", "+plus+"},
      {"/a%00b", std::string("/a\0b", 4)},
      {"%ff%FE", "\xFF\xFE"},
      {"/a%2", std::nullopt},
      {"/a%", std::nullopt},
      {"/a%zz", std::nullopt},
      {"%4g", std::nullopt},
  };
  for (const auto& [text, decoded] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(platform::uri_unescape(text), decoded);
  }
}

// Decoding is a single pass: "%2541" gives "%41", which is not decoded again to "A". In "%%41" the
// first percent sign stays and the second starts a valid escape, which gives "%A".
TEST(UriText, LenientUnescapeKeepsAStrayPercent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/i18n/%65n.js", "/i18n/en.js"},
      {"/50%", "/50%"},
      {"/a%2", "/a%2"},
      {"%41%zz%42", "A%zzB"},
      {"%%41", "%A"},
      {"%2541", "%41"},
      {"/a%00b", std::string("/a\0b", 4)},
  };
  for (const auto& [text, decoded] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(platform::uri_unescape_lenient(text), decoded);
  }
}

TEST(UriText, EscapesAllButUnreservedAndKeptBytes) {
  struct Case {
    std::string text;
    const char* keep;
    std::string escaped;
  };
  const std::vector<Case> cases = {
      {"", "/", ""},
      {"/home/u/a b%c.txt", "/", "/home/u/a%20b%25c.txt"},
      {"AZaz09-._~", "", "AZaz09-._~"},
      {"caf\xC3\xA9 \xFF", "/", "caf%C3%A9%20%FF"},
      {"a/b?c#d+e", "/", "a/b%3Fc%23d%2Be"},
      {"a/b", "", "a%2Fb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::uri_escape(c.text, c.keep), c.escaped);
  }
}

}  // namespace

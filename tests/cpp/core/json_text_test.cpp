// The wire's one escape writer: replies write texts as they are, scripts as
// ASCII; well-formed text comes out as the JSON library writes it, and a byte
// of a name that is not UTF-8 as the lone surrogate U+DC80 + byte in both.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "core/script_text.h"

namespace {

using core::JsonTextForm;

TEST(JsonText, WellFormedTextIsWrittenAsTheJsonLibraryWritesIt) {
  const std::string texts[] = {
      "",
      "plain.txt",
      "tab\there \"q\" back\\ / \b\f\n\r",
      std::string("nul \0 and \x01 \x1F", 14),
      "del \x7F",
      "caf\xC3\xA9 \xE2\x80\x98quoted\xE2\x80\x99",
      "\xEF\xBF\xBD replacement, \xEF\xBB\xBF mark",
      "emoji \xF0\x9F\x98\x80 last \xF4\x8F\xBF\xBF",
      "</script><!-- \xE2\x80\xA8 \xE2\x80\xA9",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    std::string utf8;
    core::append_json_string(utf8, text);
    EXPECT_EQ(utf8, nlohmann::json(text).dump(-1, ' ', false));
    std::string ascii;
    core::append_json_string(ascii, text, JsonTextForm::ascii);
    EXPECT_EQ(ascii, nlohmann::json(text).dump(-1, ' ', true));
    EXPECT_EQ(core::js_string_literal(text), ascii);
  }
}

TEST(JsonText, BytesThatAreNotUtf8TravelAsSurrogateEscapesInBothForms) {
  struct Case {
    std::string text;
    std::string utf8;
    std::string ascii;
  };
  const Case cases[] = {
      {"bad-\xff\xfe", R"("bad-\udcff\udcfe")", R"("bad-\udcff\udcfe")"},
      {"cut \xC3", R"("cut \udcc3")", R"("cut \udcc3")"},
      {"\xC3\xA9\xA9", "\"\xC3\xA9\\udca9\"", R"("\u00e9\udca9")"},
      {"surrogate \xED\xA0\x80", R"("surrogate \udced\udca0\udc80")", R"("surrogate \udced\udca0\udc80")"},
      {"mixed \xF4\x8F\xBF\xBF\xff\x7F", "\"mixed \xF4\x8F\xBF\xBF\\udcff\x7F\"", R"("mixed \udbff\udfff\udcff\u007f")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::string utf8 = "[";
    core::append_json_string(utf8, c.text);
    EXPECT_EQ(utf8, "[" + c.utf8);
    std::string ascii;
    core::append_json_string(ascii, c.text, JsonTextForm::ascii);
    EXPECT_EQ(ascii, c.ascii);
    EXPECT_EQ(core::js_string_literal(c.text), c.ascii);
  }
}

}  // namespace

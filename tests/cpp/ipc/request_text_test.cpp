/*
 * Checks how a raw message from the page is sorted into one of three verdicts. A call goes on with
 * its command, a refusal gives one fixed text whatever the cause, and a rejection tells a sender
 * with the right token and origin what is wrong. The table drives decode_page_message with the
 * expected token t and compares verdict and answer.
 */
#include <string>

#include <gtest/gtest.h>

#include "ipc/request_text.h"

namespace {

using ipc::PageRequest;

// Valid JSON of any chosen depth: nested_arrays(2) is [[]].
std::string nested_arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(PageMessage, RefusesStrangersAndNamesTheCauseToThePage) {
  const std::string refused = std::string(ipc::kNotFromPage);
  struct Case {
    std::string text;
    bool own_origin;
    PageRequest::Verdict verdict;
    std::string answer;
  };
  // The order of checks shows in the last row: with a wrong token, even a far too deep message
  // gets the fixed refusal, not the depth error. A rejection names the top-level argument, so a
  // bad string inside the array b is reported as b. A doubled backslash before ud800 is plain
  // text, not a surrogate.
  const Case cases[] = {
      {R"({"token":"t","cmd":"c","args":{"x":1}})", true, PageRequest::Verdict::call, ""},
      {R"({"token":"t","cmd":"c","args":{"x":1}})", false, PageRequest::Verdict::refuse, refused},
      {R"({"token":"u","cmd":"c","args":{}})", true, PageRequest::Verdict::refuse, refused},
      {R"({"token":"t","cmd":5})", true, PageRequest::Verdict::refuse, refused},
      {"not json", true, PageRequest::Verdict::refuse, refused},
      // JSON.stringify writes a lone surrogate as an escape.
      {R"({"token":"t","cmd":"start_scan","args":{"path":"/a\ud800"}})", true, PageRequest::Verdict::reject,
       "invalid args `path` for command `start_scan`: lone surrogate in hex escape"},
      {R"({"token":"t","cmd":"c","args":{"a":1,"b":["\udfff"]}})", true, PageRequest::Verdict::reject,
       "invalid args `b` for command `c`: lone surrogate in hex escape"},
      {R"({"token":"t\ud800","cmd":"c","args":{}})", true, PageRequest::Verdict::refuse, refused},
      // U+DC80..U+DCFF alone is a byte of a file name that is not UTF-8.
      {R"({"token":"t","cmd":"c","args":{"path":"/a\udcff\uDC80"}})", true, PageRequest::Verdict::call, ""},
      {R"({"token":"t","cmd":"c","args":{"path":"/a\udc7f"}})", true, PageRequest::Verdict::reject,
       "invalid args `path` for command `c`: lone surrogate in hex escape"},
      {R"({"token":"t","cmd":"c","args":{"path":"/a\udcff","b":"\udd00"}})", true, PageRequest::Verdict::reject,
       "invalid args `b` for command `c`: lone surrogate in hex escape"},
      {R"({"token":"t\udcff","cmd":"c","args":{}})", true, PageRequest::Verdict::refuse, refused},
      {R"({"token":"t","cmd":"c","args":{"p":"\ud83d\ude00 \\ud800"}})", true, PageRequest::Verdict::call, ""},
      // 512 levels with the message's own object: the most taken.
      {R"({"token":"t","cmd":"c","args":)" + nested_arrays(511) + "}", true, PageRequest::Verdict::call, ""},
      {R"({"token":"t","cmd":"c","args":)" + nested_arrays(512) + "}", true, PageRequest::Verdict::reject,
       std::string(ipc::kTooDeep)},
      {R"({"token":"t","cmd":"c","args":)" + nested_arrays(100000) + "}", true, PageRequest::Verdict::reject,
       std::string(ipc::kTooDeep)},
      {R"({"token":"u","cmd":"c","args":)" + nested_arrays(100000) + "}", true, PageRequest::Verdict::refuse, refused},
  };
  for (const auto& c : cases) {
    // The deepest rows hold 200000 brackets, so the trace shows just their start.
    SCOPED_TRACE(c.text.substr(0, 80));
    const PageRequest request = ipc::decode_page_message(c.text, c.own_origin, "t");
    EXPECT_EQ(request.verdict, c.verdict);
    EXPECT_EQ(request.text, c.answer);
    // The command is compared for calls alone; every row with that verdict sends c.
    if (c.verdict == PageRequest::Verdict::call) {
      EXPECT_EQ(request.cmd, "c");
    }
  }
}

}  // namespace

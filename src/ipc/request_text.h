// Reading request texts from outside the process (the page's messages, the
// driver's lines, the settings file): never builds a value nested deeper
// than kMaxNesting, so no later copy or walk of it can run out of stack.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ipc {

inline constexpr int kMaxNesting = 512;
inline constexpr std::string_view kTooDeep = "Request refused: JSON nested deeper than 512 levels";
inline constexpr std::string_view kNotFromPage = "Call refused: not from the main window's page";

struct ParsedText {
  nlohmann::json value;         // discarded when the text is not JSON
  bool too_deep = false;        // JSON with arrays or objects nested deeper than kMaxNesting:
                                // those were left out of `value`, which must not be used as the text's
  bool lone_surrogate = false;  // a \u escape of half a surrogate pair was read as U+10FFFF
};

// Parses `text`. Containers nested deeper than kMaxNesting are never built:
// they are dropped and `too_deep` is set. With `tolerate_lone_surrogates`, a \uD800-\uDFFF escape
// without its other half (which JSON.stringify writes for such a string)
// is read as U+10FFFF instead of failing the whole text, and flagged.
ParsedText parse_capped(std::string_view text, bool tolerate_lone_surrogates = false);

// One request of the page: the command and its arguments, or the text it is
// refused (not from the page) or rejected (too deep, a malformed argument) with.
struct PageRequest {
  enum class Verdict { call, refuse, reject };
  Verdict verdict = Verdict::refuse;
  std::string text;  // the answer's text unless a call
  std::string cmd;
  nlohmann::json args;
};

// Reads the page's message `{"token", "cmd", "args"}`. A message that is not
// from the page (`own_origin` false, malformed, wrong token) is refused
// without being looked at further.
PageRequest decode_page_message(std::string_view text, bool own_origin, std::string_view token);

// The argument error for a request whose arguments held a lone surrogate:
// "invalid args `{key}` for command `{cmd}`: lone surrogate in hex escape".
std::string lone_surrogate_rejection(std::string_view cmd, const nlohmann::json& args);

}  // namespace ipc

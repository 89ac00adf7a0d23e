// Reading JSON text from outside the process (the page's messages, the
// driver's lines, the settings file): never builds a value nested deeper
// than kMaxNesting, so no later copy or walk of it can run out of stack.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace core {

inline constexpr int kMaxNesting = 512;

struct ParsedText {
  nlohmann::json value;         // discarded when the text is not JSON
  bool too_deep = false;        // JSON with arrays or objects nested deeper than kMaxNesting:
                                // those were left out of `value`, which must not be used as the text's
  bool lone_surrogate = false;  // a \u escape of half a surrogate pair was read as U+10FFFF
};

// Parses `text`. Containers nested deeper than kMaxNesting are never built:
// they are dropped and `too_deep` is set. With `tolerate_lone_surrogates`, a
// \uD800-\uDFFF escape without its other half (which JSON.stringify writes
// for such a string) is read as U+10FFFF instead of failing the whole text,
// and flagged.
ParsedText parse_capped(std::string_view text, bool tolerate_lone_surrogates = false);

// True when `value` (a key or a text anywhere in it) holds a lone surrogate
// read by parse_capped.
bool holds_lone_surrogate(const nlohmann::json& value);

}  // namespace core

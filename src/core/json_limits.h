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
  bool lone_surrogate = false;  // a \u escape of half a surrogate pair other than U+DC80..U+DCFF:
                                // `value` then holds marks only holds_lone_surrogate reads
};

// Parses `text`. Containers nested deeper than kMaxNesting are never built:
// they are dropped and `too_deep` is set. With `tolerate_lone_surrogates`, a
// \uD800-\uDFFF escape without its other half (which JSON.stringify writes
// for such a string) does not fail the whole text: a lone \uDC80-\uDCFF is
// the byte 0x80-0xFF of a file name that is not UTF-8 (the form replies
// write it in) and is read as that raw byte; any other is flagged.
ParsedText parse_capped(std::string_view text, bool tolerate_lone_surrogates = false);

// True when `value` (a key or a text anywhere in it) holds a lone surrogate
// that parse_capped flagged.
bool holds_lone_surrogate(const nlohmann::json& value);

}  // namespace core

// Values put into a script for the page: JSON-encoded, never pasted as text.
#pragma once

#include <string>
#include <string_view>

namespace core {

// A JavaScript string literal holding `text`, JSON-encoded and ASCII-only, so
// nothing in the value can end the literal or the script around it. A byte
// that is not part of well-formed UTF-8 (of a file name) is written as the
// lone surrogate U+DC80 + byte, as replies write it (core/json_text.h).
std::string js_string_literal(std::string_view text);

// `text` made safe inside a single-quoted PowerShell string: every apostrophe
// doubled, and so are the typographic single quotes U+2018 to U+201B, which
// PowerShell also takes as the literal's end.
std::string escape_ps_single_quotes(std::string_view text);

}  // namespace core

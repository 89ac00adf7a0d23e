// Values put into a script for the page: JSON-encoded, never pasted as text.
#pragma once

#include <string>
#include <string_view>

namespace core {

// A JavaScript string literal holding `text`, JSON-encoded and ASCII-only, so
// nothing in the value can end the literal or the script around it. Bytes
// that are not UTF-8 become U+FFFD.
std::string js_string_literal(std::string_view text);

}  // namespace core

// UTF-8 text helpers: checking, repairing, lower-casing and converting text
// that came from outside (names, files, other programs). Pure functions; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Full Unicode lower-case mapping of UTF-8 text; invalid bytes become U+FFFD.
std::string utf8_lower(std::string_view text);

// Text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string utf8_sanitize(std::string_view text);

// True when `text` is well-formed UTF-8.
bool utf8_valid(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at `text[at]`
// (1 to 4); 0 when the byte there starts none (a stray continuation byte, a
// cut, overlong or surrogate sequence, a code point past U+10FFFF).
std::size_t utf8_sequence_at(std::string_view text, std::size_t at);

// Appends the code point `cp` to `out` as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// UTF-16LE bytes as UTF-8: surrogate pairs join, a lone surrogate becomes
// U+FFFD, an odd last byte is dropped. Reads at most `max_units` units and,
// with `stop_at_nul`, stops at the first NUL unit.
std::string utf16le_to_utf8(std::string_view bytes, bool stop_at_nul, std::size_t max_units = SIZE_MAX);

}  // namespace platform

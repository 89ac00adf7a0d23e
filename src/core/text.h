// Small text helpers shared across the layers: Unicode blanks, ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `s` without Unicode White_Space at either end (UTF-8).
std::string_view trim_unicode_ws(std::string_view s);

// `s` with A-Z made a-z and every other byte as it is; no locale.
std::string ascii_lower(std::string_view s);

}  // namespace text
